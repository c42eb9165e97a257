# The steps that the bus interface classes share: their byte buffers, the conversion of a
# byte sequence into one, and the result of a call that moves bytes.

from libc.stdlib cimport free, realloc

# Transfers whose count the object layer carries in 8 bits (I2C registers, SPI).
DEF BYTE_COUNT_MAX = 255
DEF CAN_DATA_MAX = 8
DEF EIO = 5


cdef int growBuffer(uint8_t** ppBuffer, Py_ssize_t* pCapacity, Py_ssize_t length) except -1:
    """Makes the buffer hold at least `length` bytes; it never shrinks."""
    cdef uint8_t* pLarger
    if length > pCapacity[0] or ppBuffer[0] == NULL:
        pLarger = <uint8_t*>realloc(ppBuffer[0], length if length > 0 else 1)
        if pLarger == NULL:
            raise MemoryError()
        ppBuffer[0] = pLarger
        pCapacity[0] = length
    return 0


cdef int checkByteCount(str method, Py_ssize_t length, Py_ssize_t maximum) except -1:
    """Refuses a transfer the layer below cannot carry, before anything moves."""
    if length < 0 or length > maximum:
        raise ValueError("%s() moves 0 to %d bytes (%d given)" % (method, maximum, length))
    return 0


cdef int fillBytes(object data, uint8_t* pBuffer, Py_ssize_t count) except -1:
    """Items 0 to count-1 of `data`, each converted as an unsigned char, into pBuffer."""
    cdef unsigned char item
    cdef Py_ssize_t i
    for i in range(count):
        item = data[i]
        pBuffer[i] = item
    return 0


cdef int countResult(int_t result, Py_ssize_t expected):
    """The result code of a call that gives a byte count: a negated errno becomes the
    errno, a count other than the one asked becomes 5 (EIO)."""
    if result < 0:
        return -result
    return 0 if result == expected else EIO

