/**
 * @file OrvelDataTypes.h
 * Basic types shared by every member of the Orvel Pi library.
 *
 * The fixed widths matter: several of these types appear in records that are
 * exchanged with board firmware or laid out for the object layer, so they must
 * not change with the compiler's data model (32-bit Raspberry Pi OS or 64-bit).
 */
#ifndef ORVEL_DATA_TYPES_H
#define ORVEL_DATA_TYPES_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** A flag: it counts as true only when it is exactly 1 wherever the library tests it. */
typedef uint32_t bool_t;
/** A character of a text. */
typedef char char_t;
/** A signed 32-bit integer: every result code of the library has this type. */
typedef int32_t int_t;
/** An unsigned 32-bit integer. */
typedef uint32_t uint_t;
/** An unsigned 32-bit integer, also where the data model's long is 64 bits. */
typedef uint32_t ulong_t;

/* <math.h> already names float_t and double_t; on the Pi's ARM ABIs (and on x86-64)
 * they are exactly float and double, which these repeated typedefs make certain. */
/** Single precision: calibration constants and the values of board records. */
typedef float float_t;
/** Double precision: engineering values (volts, milliamps, degrees Celsius). */
typedef double double_t;

/** A function of unspecified parameters returning nothing. */
typedef void (*pVoidFuncUnspec_t)();
/** A function without parameters returning nothing. */
typedef void (*pVoidFuncVoid_t)(void);
/** A function taking and returning an untyped pointer (a thread's start routine). */
typedef void* (*pVoidpFuncPvoid_t)(void*);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_DATA_TYPES_H */
