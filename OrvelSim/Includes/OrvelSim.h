/*
 * OrvelSim control API: a simulated Raspberry Pi with simulated boards.
 *
 * libOrvelSim.so stands in place of the kernel drivers and the hardware. Loaded with
 * LD_PRELOAD, or linked into a test executable, it answers the libc calls that reach
 * the Pi's device nodes (/dev/i2c-N, /dev/spidevB.C, /dev/mem, /dev/gpiomem or on a Pi 5
 * /dev/gpiomem0, /dev/gpiochipN, /proc/cpuinfo, /proc/device-tree, /dev/ttySCN), its
 * SocketCAN interfaces (canN) and its sysfs GPIO interface (/sys/class/gpio) from the
 * models of a scenario, and passes every other call through.
 * With no scenario started it is inert.
 *
 * This plain C interface is shared by C and C++ tests and by the Python wrapper
 * orvelsim.py (ctypes). Functions returning int give 0 for success or a positive
 * errno value; OrvelSimLastError() then describes the failure.
 */
#ifndef ORVEL_SIM_H
#define ORVEL_SIM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Lifecycle ------------------------------------------------------------------- */

/* Starts (or restarts) a simulation from a scenario: a JSON text when the argument
 * starts with '{', otherwise the path of a JSON file. An earlier simulation is stopped
 * first, so every start begins from power-on state with an empty log and no faults. */
int OrvelSimStart(const char* scenario);

/* Stops the simulation; every call passes through to the real system from then on. */
void OrvelSimStop(void);

/* 1 while a simulation is running. */
int OrvelSimIsActive(void);

/* 1 when this process's calls to open() reach the simulator (it was preloaded or
 * linked ahead of libc); 0 when it was loaded too late to stand in for the platform. */
int OrvelSimIsInterposing(void);

/* Text of the last failure of a control call ("" when none). */
const char* OrvelSimLastError(void);

/* ---- The shared simulated Pi ---------------------------------------------------------
 *
 * Per process (the default) every process that loads the library has a simulated Pi of its
 * own, from power-on. The shared Pi is one simulated Pi that a server (orvelsimd) runs for
 * many processes at once, started with `orvelsim start` or `./run sim --shared`: a process
 * whose environment names it in ORVELSIM_SHARED (the path of its socket) makes every call
 * on the Pi's nodes there, and its control calls reach the shared Pi's boards, log and
 * faults. The shared Pi keeps the real monotonic clock: OrvelSimClockFreeze and
 * OrvelSimClockSimulate give EOPNOTSUPP there, and clock faults are refused. */

/* Makes this process's control calls (not its other calls) those of the shared Pi whose
 * server listens at socketPath, as a tool that inspects it from outside does; 0, or the
 * errno of the connection (ECONNREFUSED when no server listens there). */
int OrvelSimConnect(const char* socketPath);

/* 1 when this process's control calls reach the shared Pi. */
int OrvelSimIsShared(void);

/* A JSON text of the simulated Pi as it stands: {"active", "shared", "pi": {"revision",
 * "soc"}, "boards": [{"adapter", "address", "type", "serial"}], "faults": [...armed],
 * "log": {"entries", "limit"}} (on the shared Pi also "clients", the processes it serves).
 * At most `capacity` bytes with the NUL are copied; *pLength receives the text's length. */
int OrvelSimDescribe(char* pText, size_t capacity, size_t* pLength);

/* ---- Transaction log --------------------------------------------------------------- */

typedef enum OrvelSimOp
{
    ORVELSIM_OP_ANY = 0,      /* in a fault: every operation */
    ORVELSIM_OP_OPEN = 1,     /* open of a simulated node; argument = open flags */
    ORVELSIM_OP_CLOSE = 2,    /* close of a simulated descriptor */
    ORVELSIM_OP_IOCTL = 3,    /* a configuration request (I2C_SLAVE, SPI_IOC_WR_MODE, ...) */
    ORVELSIM_OP_TRANSFER = 4, /* an I2C transfer or one SPI transfer */
    ORVELSIM_OP_MMAP = 5,     /* a mapping of a register page; argument = physical offset */
    ORVELSIM_OP_MUNMAP = 6,   /* removal of such a mapping; argument = its physical offset */
    ORVELSIM_OP_CLOCK = 7,    /* CLOCK_MONOTONIC reads (faults only; they are not logged) */
    ORVELSIM_OP_SEND = 8,     /* a write to a serial port, a CAN socket or a sysfs file
                                 (faults only; what crossed is logged as a transfer) */
    ORVELSIM_OP_RECEIVE = 9,  /* a read from a serial port, a CAN socket or a sysfs file
                                 (faults only; a sysfs read is logged as a read transfer) */
    ORVELSIM_OP_BIND = 10,    /* bind of a CAN socket; argument = interface index */
    ORVELSIM_OP_SOCKOPT = 11, /* setsockopt of a CAN socket: request = option, argument =
                                 level, out = the option's bytes; logged at level
                                 SOL_CAN_RAW, at other levels (SO_RCVTIMEO, ...) only when
                                 a fault refuses it */
    ORVELSIM_OP_THREAD = 12   /* a thread start, pthread_create() (faults only, device
                                 "thread", named by their op: ORVELSIM_OP_ANY does not
                                 reach them; not logged) */
} OrvelSimOp;

/* One simulated system call or transfer. Pointers stay valid until the log is cleared
 * or the simulation is stopped or restarted. */
typedef struct OrvelSimLogEntry
{
    uint64_t sequence;     /* increases by one per entry since the start */
    int op;                /* OrvelSimOp */
    const char* device;    /* node path, e.g. "/dev/i2c-1", "/dev/spidev0.1", "/dev/mem", a
                              CAN interface ("can0"; "can" for an unbound socket), or a
                              GPIO line request of a chip ("gpiochip0:line") */
    unsigned long request; /* ioctl request number (ORVELSIM_OP_IOCTL, _TRANSFER), else 0 */
    uint64_t argument;     /* ioctl argument value, open flags or physical offset */
    int address;           /* I2C slave address, or SPI sub-address; -1 when none */
    int reg;               /* I2C register (command byte); -1 when none */
    int readFlg;           /* 1 for an I2C or sysfs read transfer, 0 otherwise */
    const uint8_t* out;    /* bytes from the Pi to the device (I2C data after the register) */
    size_t outLen;
    const uint8_t* in; /* bytes from the device to the Pi */
    size_t inLen;
    uint32_t speedHz;    /* SPI clock of the transfer; a serial port's baud rate */
    uint16_t delayUsecs; /* SPI delay after the transfer */
    uint8_t bitsPerWord; /* SPI word size of the transfer */
    uint8_t mode;        /* SPI mode of the descriptor at the transfer */
    long result;         /* >= 0 success value (byte count, 0); < 0 negated errno */
    int64_t timeNs;      /* CLOCK_MONOTONIC as the program read it then (held, simulated) */
} OrvelSimLogEntry;

/* Number of entries held: the most recent, up to the log's limit. */
size_t OrvelSimLogCount(void);

/* The most entries the log holds; older ones are dropped as new ones come. The limit is
 * the process's: the environment variable ORVELSIM_LOG_LIMIT gives it when the first
 * simulation starts (ORVELSIM_LOG_LIMIT entries when it is not set), and it stays across
 * restarts until OrvelSimLogSetLimit changes it. A lower limit drops the oldest entries
 * held beyond it at once; 0 logs nothing. Each entry takes about 220 bytes. */
#define ORVELSIM_LOG_LIMIT 10000u
size_t OrvelSimLogLimit(void);
int OrvelSimLogSetLimit(size_t entries);

/* Copies entry `index` (0 = oldest held) into *pEntry; EINVAL when out of range. */
int OrvelSimLogGet(size_t index, OrvelSimLogEntry* pEntry);

void OrvelSimLogClear(void);

/* ---- Fault injection ------------------------------------------------------------------
 *
 * A fault matches calls by device, op, request, address, register and level; after `skip`
 * matching calls have passed, it affects the next `times`. Each kind reaches only the calls
 * that it can bend, which alone use it up and count for its skip: ERRNO and NACK every
 * matching call; COUNT and DROP transfers; SHORT and PARTIAL I2C and SPI transfers that
 * send bytes; LENGTH and ERROR_FRAME the frames that a CAN interface receives. */

typedef enum OrvelSimFaultKind
{
    ORVELSIM_FAULT_ERRNO = 1,      /* the call fails with errno `value` */
    ORVELSIM_FAULT_NACK = 2,       /* the I2C slave does not acknowledge: EREMOTEIO */
    ORVELSIM_FAULT_COUNT = 3,      /* an I2C block read reports `value` bytes (block byte 0),
                                      an SPI message or a sysfs write returns `value`,
                                      whatever was asked for */
    ORVELSIM_FAULT_DROP = 4,       /* an I2C write is acknowledged, but the board never acts
                                      on it (lost inside the board); a sysfs write is taken
                                      whole and not acted on */
    ORVELSIM_FAULT_SHORT = 5,      /* a write stops after `value` bytes of its message, and
                                      the controller reports it as the Pi's do (below) */
    ORVELSIM_FAULT_PARTIAL = 6,    /* an I2C write stops after `value` bytes of its message,
                                      and the adapter reports the messages it completed
                                      instead of an error (below) */
    ORVELSIM_FAULT_LENGTH = 7,     /* a received CAN frame carries length byte `value` */
    ORVELSIM_FAULT_ERROR_FRAME = 8 /* a received CAN frame is lost, and the controller reports
                                      an error frame of classes `value` instead */
} OrvelSimFaultKind;

/* Short writes. `value` counts the bytes of the message that the device takes, from the
 * register or command byte on; a message of no more bytes goes through whole. The log
 * shows what the device took (reg -1 when not even the register byte was).
 *
 *   call                         the device takes                 SHORT         PARTIAL
 *   write() on /dev/i2c-N        the first `value` bytes          EREMOTEIO     returns 0
 *   I2C_RDWR, a write message    its first `value` bytes; the     EREMOTEIO     returns the
 *                                messages after it do not run                   messages before it
 *   I2C_SMBUS, a transaction     the first `value` bytes of what  EREMOTEIO     EIO
 *   that sends a command byte    it writes; a read does not run
 *   SPI_IOC_MESSAGE(n)           `value` bytes of the message:    ETIMEDOUT     (SHORT only)
 *                                the chip select rises there
 *
 * The Pi's I2C controller reports a data byte that is not acknowledged as EREMOTEIO for the
 * whole transfer. i2c_transfer() lets other adapters report the number of messages they
 * completed instead: i2c-dev's write() returns 0 for the one message it sends, I2C_RDWR the
 * count (and every read buffer, those of messages that did not run as the program had
 * them), and the SMBus emulation turns a short count into EIO. spidev answers
 * SPI_IOC_MESSAGE with the sum of the transfers' lengths or an error, never a shorter
 * count: a message that the Pi's SPI controller does not complete fails with ETIMEDOUT,
 * with nothing copied to the receive buffers (COUNT makes it return a count spidev never
 * gives, for callers that check it).
 *
 * Received CAN frames. LENGTH and ERROR_FRAME apply, under op ORVELSIM_OP_RECEIVE of a CAN
 * interface ("can1"), to each frame that the interface takes off its bus (sent by another
 * interface of the bus, by a node, or injected; not the local echo of its own sockets'
 * frames), before it reaches the sockets. Neither fails a read, as ERRNO does on that op.
 * - LENGTH: the frame arrives with length byte `value` (0 to 255) over its 8 data bytes, as
 *   a classic CAN controller never delivers it but a faulty peer or a raw injection can.
 * - ERROR_FRAME: the controller loses the frame and reports an error frame instead, as the
 *   kernel does to the interface's sockets whose CAN_RAW_ERR_FILTER mask (or a CAN_RAW_FILTER
 *   with CAN_ERR_FLAG in its mask) takes one of its classes: can_id CAN_ERR_FLAG | `value`
 *   (the CAN_ERR_* class bits of <linux/can/error.h>), length CAN_ERR_DLC, data bytes
 *   `data` (the rest 0): data[0] the bit of lost arbitration, data[1] the controller status
 *   CAN_ERR_CRTL_*, data[2] and data[3] the protocol violation CAN_ERR_PROT_* and its
 *   location, data[4] the transceiver status, data[5] the controller's own, data[6] and
 *   data[7] the transmit and receive error counters.
 *
 * Serial ports and CAN sockets: the requests that the pseudo-terminal answers (see the
 * serial section), and the SOL_SOCKET options of a CAN socket that act on its real socket
 * (SO_RCVTIMEO, SO_SNDTIMEO, ...), are refused by ERRNO faults of op ORVELSIM_OP_IOCTL with
 * the request, and of op ORVELSIM_OP_SOCKOPT with the option and level SOL_SOCKET. */

typedef struct OrvelSimFault
{
    const char* device;    /* node path ("/dev/i2c-1", "/dev/mem", "clock"); NULL = any */
    int op;                /* OrvelSimOp to affect; ORVELSIM_OP_ANY = every operation */
    unsigned long request; /* for ORVELSIM_OP_IOCTL: the request number, for
                              ORVELSIM_OP_SOCKOPT: the option; 0 = any */
    int address;           /* I2C address or SPI sub-address; -1 = any */
    int reg;               /* I2C register; -1 = any */
    int kind;              /* OrvelSimFaultKind */
    long value;            /* errno, byte count, length byte or error classes */
    int times;             /* how many matching calls to affect; -1 = all from now on */
    int skip;              /* matching calls to let through before the first affected one */
    int level;             /* for ORVELSIM_OP_SOCKOPT: the option's level (SOL_SOCKET = 1,
                              SOL_CAN_RAW = 101); 0 = any */
    const uint8_t* data;   /* ORVELSIM_FAULT_ERROR_FRAME: the error frame's data bytes,
                              copied when the fault is added; NULL for the other kinds */
    size_t dataLength;     /* at most 8 */
} OrvelSimFault;

int OrvelSimFaultAdd(const OrvelSimFault* pFault);
void OrvelSimFaultClear(void);

/* ---- Monotonic clock ------------------------------------------------------------------- */

/* Holds CLOCK_MONOTONIC at the given time until released; for deadline tests. */
int OrvelSimClockFreeze(int64_t seconds, long nanoseconds);
/* Starts a simulated CLOCK_MONOTONIC at the given time: from then on it moves only when
 * the program sleeps (nanosleep, clock_nanosleep, usleep), by exactly the time asked,
 * and every such sleep returns at once. The boards' own timers (busy times, conversions)
 * run on the same clock, so that polls and settling delays are counted exactly. */
int OrvelSimClockSimulate(int64_t seconds, long nanoseconds);
/* Back to the real clock, from a held or a simulated one. */
void OrvelSimClockRelease(void);

/* ---- GPIO pins and register pages ---------------------------------------------------- */

/* Drives the level that an input pin (0..53) reads. */
int OrvelSimGpioSetInput(int pin, int level);
/* The level the pin reads in GPLEV (outputs: their latch; inputs: the driven level). */
int OrvelSimGpioGetLevel(int pin, int* pLevel);
/* The pin's function-select code: its 3-bit GPFSEL field on a Pi 1 to 4 (0 input,
 * 1 output, ...), its 5-bit FUNCSEL in RP1's IO_BANK on a Pi 5 (5 GPIO, 0x1f none). */
int OrvelSimGpioGetMode(int pin, int* pMode);
/* *pOutputFlg 1 while the pin drives its output latch: function select 1 on a Pi 1 to 4,
 * FUNCSEL 5 with its OE bit set on a Pi 5. */
int OrvelSimGpioIsOutput(int pin, int* pOutputFlg);
/* Rising and falling edges the pin's level has made since the start. */
int OrvelSimGpioGetEdges(int pin, uint64_t* pRising, uint64_t* pFalling);
/* A pulse on an input pin: drives it to `level` for widthUs microseconds, then to the
 * other level, and returns once the pulse has ended (widthUs 0: both edges at once). */
int OrvelSimGpioPulse(int pin, int level, uint32_t widthUs);
/* The sysfs GPIO interface's view of the SoC line of `pin`: *pExportedFlg 1 while it is
 * exported, and then its edge in *pEdge (0 "none", 1 "rising", 2 "falling", 3 "both"). */
int OrvelSimGpioGetExport(int pin, int* pExportedFlg, int* pEdge);
/* Who holds the SoC line of `pin`: *pRequestedFlg 1 while the character device or sysfs
 * has it requested, and then its consumer label ("sysfs" for an export, "?" for a
 * request without one) in pConsumer, at most `capacity` bytes with the NUL. */
int OrvelSimGpioGetConsumer(int pin, int* pRequestedFlg, char* pConsumer, size_t capacity);

/* A 32-bit word of a register page: on a Pi 1 to 4 block "clock", "gpio", "pads", "pwm" or
 * "timer", byte offset within the 4096-byte page; on a Pi 5 block "gpio", RP1's GPIO
 * window, byte offset within its 0x30000 bytes. A write into the GPIO block acts as a
 * store of the program (into an alias of the RP1 window, on its base register). */
int OrvelSimRegisterRead(const char* block, uint32_t byteOffset, uint32_t* pValue);
int OrvelSimRegisterWrite(const char* block, uint32_t byteOffset, uint32_t value);

/* ---- Boards ---------------------------------------------------------------------------- */

/* Adds a board described by a JSON object of the scenario's "boards" list. */
int OrvelSimBoardAdd(const char* boardJson);
int OrvelSimBoardRemove(int adapter, int address);

/* Switches the board off and on: its settings fall back to what was last saved. */
int OrvelSimBoardPowerCycle(int adapter, int address);

/* Makes the board report itself busy (1) or behave normally (0). */
int OrvelSimBoardSetBusy(int adapter, int address, int busyFlg);

/* Named model quantities, e.g. "revision", "calibration.3.span", "input.2.volts". */
int OrvelSimBoardGetValue(int adapter, int address, const char* name, double* pValue);
int OrvelSimBoardSetValue(int adapter, int address, const char* name, double value);

/* Named model records, e.g. "info", "ce0", "irqs", "specific". *pLength receives the
 * record's size; at most `capacity` bytes are copied. */
int OrvelSimBoardGetBytes(int adapter, int address, const char* name, uint8_t* pBuffer,
                          size_t capacity, size_t* pLength);
int OrvelSimBoardSetBytes(int adapter, int address, const char* name, const uint8_t* pBuffer,
                          size_t length);

/* ---- Serial ports (/dev/ttySCN) -------------------------------------------------------
 *
 * Each port of the scenario is a real pseudo-terminal: termios, VMIN/VTIME, FIONREAD,
 * tcflush, select and poll are the kernel's. The modem lines and the RS-485 settings are
 * the simulator's. What the program sends is logged as a transfer of the port (out = the
 * bytes, speedHz = the baud rate, argument = c_cflag at that moment) and kept for
 * OrvelSimSerialTake; injected bytes are logged as a transfer with in = the bytes.
 *
 * The modem and RS-485 requests are logged. The terminal's own requests go to it
 * unlogged: those a program makes with ioctl() (FIONREAD, TCGETS, ...) and those that the
 * C library makes inside tcgetattr() (TCGETS), tcsetattr() (TCSETS for TCSANOW, TCSETSW for
 * TCSADRAIN, TCSETSF for TCSAFLUSH) and tcflush() (TCFLSH). An ORVELSIM_OP_IOCTL fault with
 * the request refuses any of them; the refusal is logged, with argument = the value of a
 * request that takes one rather than a pointer (tcflush's queue). */

typedef struct OrvelSimSerialLine
{
    uint32_t baud;  /* output speed in bits per second (0 for B0) */
    uint32_t iflag; /* the termios flags the program set */
    uint32_t oflag;
    uint32_t cflag;
    uint32_t lflag;
    uint8_t vmin; /* c_cc[VMIN] and c_cc[VTIME] */
    uint8_t vtime;
    int modemLines;      /* TIOCM_* bits: DTR and RTS as set, CTS, DSR and CD asserted */
    uint32_t rs485Flags; /* the serial_rs485 record last set with TIOCSRS485 */
    uint32_t rs485DelayBefore;
    uint32_t rs485DelayAfter;
} OrvelSimSerialLine;

/* Bytes arrive at port `port` as if its far end had sent them. */
int OrvelSimSerialInject(int port, const uint8_t* pData, size_t length);

/* Takes up to `capacity` of the bytes the program sent on the port, waiting at most
 * timeoutMs for `capacity` bytes to be there; *pLength receives the count taken. */
int OrvelSimSerialTake(int port, uint8_t* pBuffer, size_t capacity, int timeoutMs, size_t* pLength);

/* The line settings the program chose, and the modem and RS-485 state. */
int OrvelSimSerialGetLine(int port, OrvelSimSerialLine* pLine);

/* ---- CAN interfaces (canN) ------------------------------------------------------------
 *
 * socket(PF_CAN, SOCK_RAW, CAN_RAW) gives one end of a socket pair, so that blocking
 * reads, SO_RCVTIMEO and poll are the kernel's. Frames the program sends are logged as a
 * transfer of the interface (out = the 16 bytes of the can_frame); frames delivered to a
 * socket as a transfer with readFlg 1 and in = the 16 bytes. */

/* A frame arrives on the bus of interface `interfaceName` ("can0") as if a node on that
 * bus had sent it: every interface of the bus receives it. frame: a 16-byte can_frame. */
int OrvelSimCanInject(const char* interfaceName, const uint8_t* pFrame);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_SIM_H */
