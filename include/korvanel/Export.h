/* Export marking and the C declaration brackets of libKorvanel's public headers. */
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
