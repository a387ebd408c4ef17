/* The INI reader interface of Debian's libinih (version 55, default build),
 * for the Windows build when the archive gives no source of libinih: see
 * ini_reader.c and scripts/windows-deps. */
#ifndef ZQ_INI_READER_H
#define ZQ_INI_READER_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called for each name=value pair; returns non-zero on success. */
typedef int (*ini_handler)(void* user, const char* section, const char* name,
                           const char* value);
/* fgets-like reader for ini_parse_stream. */
typedef char* (*ini_reader)(char* str, int num, void* stream);

/* Each returns 0 on success, the number of the first line in error
 * otherwise (parsing goes on after it), -1 when the file cannot be opened. */
int ini_parse(const char* filename, ini_handler handler, void* user);
int ini_parse_file(FILE* file, ini_handler handler, void* user);
int ini_parse_stream(ini_reader reader, void* stream, ini_handler handler, void* user);
int ini_parse_string(const char* string, ini_handler handler, void* user);

#ifdef __cplusplus
}
#endif

#endif
