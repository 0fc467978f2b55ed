/* Export marking and the C declaration brackets of libKorvanel's public headers.
 *
 * Every export answers a null handle or null pointer where it needs an object or a record with its
 * error code (0xc, "invalid parameter", where it has an error argument) or an empty result (nothing
 * written, 0, false or null); a null error argument is allowed everywhere. Where a header says that
 * null has a meaning (no progress record, the default device), it has that meaning instead. */
#pragma once

#ifdef __cplusplus
#define KORVANEL_BEGIN_DECLS extern "C" {
#define KORVANEL_END_DECLS }
#else
#define KORVANEL_BEGIN_DECLS
#define KORVANEL_END_DECLS
#endif

#define KORVANEL_API __attribute__((visibility("default")))

#ifndef __cplusplus
#include <stdbool.h>
#include <uchar.h>
#endif
#include <stdint.h>

/* Any engine object that a host owns; freed with ObjectDelete. */
typedef struct KvObject KvObject;
