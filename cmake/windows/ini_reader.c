/* An INI reader with the interface and the defaults of Debian's libinih 55
 * (line length 200, multi-line values, a leading UTF-8 BOM skipped, ";" and
 * "#" start a comment line, ";" after white space starts an inline comment,
 * parsing goes on after an error and the first error's line is returned).
 * Built by scripts/windows-deps only when the archive gives no source of
 * libinih; the Linux build links Debian's library. */
#include "ini.h"

#include <ctype.h>
#include <string.h>

enum { kMaxLine = 200, kMaxSection = 50, kMaxName = 50 };

static char* right_strip(char* s) {
  char* p = s + strlen(s);
  while (p > s && isspace((unsigned char)p[-1])) *--p = '\0';
  return s;
}

static char* left_skip(const char* s) {
  while (*s && isspace((unsigned char)*s)) s++;
  return (char*)s;
}

/* The first of `chars` (any when NULL) or the start of an inline comment
 * (";" after white space), or the end of the string. */
static char* find_chars_or_comment(const char* s, const char* chars) {
  int was_space = 0;
  while (*s && (!chars || !strchr(chars, *s)) && !(was_space && *s == ';')) {
    was_space = isspace((unsigned char)*s);
    s++;
  }
  return (char*)s;
}

static void copy_field(char* dest, const char* src, size_t size) {
  strncpy(dest, src, size - 1);
  dest[size - 1] = '\0';
}

int ini_parse_stream(ini_reader reader, void* stream, ini_handler handler, void* user) {
  char line[kMaxLine];
  char section[kMaxSection] = "";
  char prev_name[kMaxName] = "";
  int lineno = 0;
  int error = 0;

  while (reader(line, (int)sizeof line, stream) != NULL) {
    lineno++;
    char* start = line;
    if (lineno == 1 && (unsigned char)start[0] == 0xEF && (unsigned char)start[1] == 0xBB &&
        (unsigned char)start[2] == 0xBF)
      start += 3;
    start = left_skip(right_strip(start));

    if (*start == ';' || *start == '#') continue;  /* comment line */
    if (*prev_name && *start && start > line) {
      /* An indented line goes on with the previous name's value. */
      char* end = find_chars_or_comment(start, NULL);
      if (*end) *end = '\0';
      right_strip(start);
      if (!handler(user, section, prev_name, start) && !error) error = lineno;
    } else if (*start == '[') {
      char* end = find_chars_or_comment(start + 1, "]");
      if (*end == ']') {
        *end = '\0';
        copy_field(section, start + 1, sizeof section);
        *prev_name = '\0';
      } else if (!error) {
        error = lineno;  /* no closing bracket */
      }
    } else if (*start) {
      char* end = find_chars_or_comment(start, "=:");
      if (*end == '=' || *end == ':') {
        *end = '\0';
        char* name = right_strip(start);
        char* value = left_skip(end + 1);
        end = find_chars_or_comment(value, NULL);
        if (*end) *end = '\0';
        right_strip(value);
        copy_field(prev_name, name, sizeof prev_name);
        if (!handler(user, section, name, value) && !error) error = lineno;
      } else if (!error) {
        error = lineno;  /* neither "=" nor ":" */
      }
    }
  }
  return error;
}

static char* file_reader(char* str, int num, void* stream) {
  return fgets(str, num, (FILE*)stream);
}

int ini_parse_file(FILE* file, ini_handler handler, void* user) {
  return ini_parse_stream(file_reader, file, handler, user);
}

int ini_parse(const char* filename, ini_handler handler, void* user) {
  FILE* file = fopen(filename, "r");
  if (!file) return -1;
  const int error = ini_parse_file(file, handler, user);
  fclose(file);
  return error;
}

typedef struct {
  const char* ptr;
  size_t left;
} string_stream;

/* fgets over a string: at most num-1 characters, up to and with a '\n'. */
static char* string_reader(char* str, int num, void* stream) {
  string_stream* s = (string_stream*)stream;
  if (s->left == 0 || num < 2) return NULL;
  char* out = str;
  while (num > 1 && s->left > 0) {
    const char c = *s->ptr++;
    s->left--;
    *out++ = c;
    num--;
    if (c == '\n') break;
  }
  *out = '\0';
  return str;
}

int ini_parse_string(const char* string, ini_handler handler, void* user) {
  string_stream s = {string, strlen(string)};
  return ini_parse_stream(string_reader, &s, handler, user);
}
