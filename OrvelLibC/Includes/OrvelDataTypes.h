/*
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

/* A flag counts as true only when it is exactly 1 wherever the library tests it. */
typedef uint32_t bool_t;
typedef char char_t;
typedef int32_t int_t;
typedef uint32_t uint_t;
typedef uint32_t ulong_t;

/* <math.h> already names float_t and double_t; on the Pi's ARM ABIs (and on x86-64)
 * they are exactly float and double, which these repeated typedefs make certain. */
typedef float float_t;
typedef double double_t;

typedef void (*pVoidFuncUnspec_t)();
typedef void (*pVoidFuncVoid_t)(void);
typedef void* (*pVoidpFuncPvoid_t)(void*);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_DATA_TYPES_H */
