/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef MORVANTA_MORVANTA_H
#define MORVANTA_MORVANTA_H

/* Morvanta's engine for any host that speaks C: settings named as
 * morvanta-strip's options name them, and a stripper fed bytes in pieces.
 * Every call reports failure by its status and a message in the filter's
 * words; none lets an exception out. Text is bytes; with the setting
 * "read-marks" a byte-order mark is kept and UTF-16 is stripped as text,
 * as the filter reads a file. Nothing here is safe to share between
 * threads without a lock, except distinct objects. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(MORVANTA_SHARED_BUILD)
#define MORVANTA_API __declspec(dllexport)
#elif defined(MORVANTA_SHARED)
#define MORVANTA_API __declspec(dllimport)
#else
#define MORVANTA_API
#endif
#elif defined(__GNUC__)
#define MORVANTA_API __attribute__((visibility("default")))
#else
#define MORVANTA_API
#endif

/* What a call came to. The numbers are stable. */
typedef enum morvanta_status {
  MORVANTA_OK = 0,
  MORVANTA_E_OPTION = 1,   /* an option unknown, or without its value */
  MORVANTA_E_VALUE = 2,    /* a value the option does not take */
  MORVANTA_E_CONFLICT = 3, /* settings that do not go together */
  MORVANTA_E_ENCODING = 4, /* text in an encoding that is not stripped (UTF-32) */
  MORVANTA_E_MEMORY = 5,   /* memory ran out */
  MORVANTA_E_HOST = 6,     /* the host could not read an include file */
  MORVANTA_E_SPENT = 7,    /* the stripper failed or ended before */
  MORVANTA_E_ARGUMENT = 8, /* a null pointer where one is needed */
  MORVANTA_E_INTERNAL = 9  /* anything else */
} morvanta_status;

/* What the engine tells its host while it strips. */
typedef enum morvanta_report {
  /* An include file that could not be found: the output may differ from
   * what the compiler sees. */
  MORVANTA_REPORT_MISSING = 1,
  /* What the compiler would report of an include file, such as a nesting
   * too deep to follow: the output may differ too. */
  MORVANTA_REPORT_WARNING = 2,
  /* What the exact engine could not decide, such as an {$if} condition
   * whose value it cannot know; told once per input. */
  MORVANTA_REPORT_NOTE = 3
} morvanta_report;

/* What a stripper removed, by index into morvanta_stats's counts. */
enum {
  MORVANTA_STAT_LINE_COMMENTS = 0,
  MORVANTA_STAT_BRACE_COMMENTS = 1,
  MORVANTA_STAT_PAREN_COMMENTS = 2,
  MORVANTA_STAT_LINES_DROPPED = 3,
  MORVANTA_STAT_COUNT = 4
};

typedef struct morvanta_settings morvanta_settings;
typedef struct morvanta_stripper morvanta_stripper;

/* The files a host lets the exact engine read, for the mode changes of
 * include files. Either member may be null. Blocks returned come from
 * malloc and are freed by the engine.
 *
 * read_file: the regular file at `path` (UTF-8), whole, its size in
 * `*size`; null when there is none there. The engine looks for {$I name}
 * as the compiler does, in the includer's folder, the current one and
 * each "include-dir".
 *
 * find_include: instead, the host's own lookup: the file that {$I name} in
 * the file `from` ("" for the input) names, as a block holding its path, a
 * NUL and its text, `*size` bytes in all; null when there is none.
 *
 * For either, a host that fails sets `*failed` and returns its message (a
 * NUL-terminated block, or null): the feed then fails with
 * MORVANTA_E_HOST and that message.
 *
 * report: hears what the engine tells (morvanta_report), of the file at
 * `path` ("" for the input) in the compiler's words. */
typedef struct morvanta_host {
  void* context;
  char* (*read_file)(void* context, const char* path, size_t* size, int* failed);
  char* (*find_include)(void* context, const char* name, const char* from, size_t* size,
                        int* failed);
  void (*report)(void* context, int kind, const char* path, const char* message);
} morvanta_host;

/* ---- Settings ---- */

/* Fresh settings: the classic engine, as morvanta-strip with no option. */
MORVANTA_API morvanta_settings* morvanta_settings_new(void);
MORVANTA_API void morvanta_settings_free(morvanta_settings* settings);

/* Sets one of the engine's settings by the filter's long option name
 * ("exact", "keep-positions", "dialect", "define", "include-dir", ...);
 * `value` is ignored, and may be null, for one without a value; a list
 * option given again adds to it. Besides those, "read-marks" reads
 * byte-order marks as the filter reads a file. */
MORVANTA_API int morvanta_settings_set(morvanta_settings* settings, const char* name,
                                       const char* value);

/* How the engine's setting `name` takes a value: 0 none, 1 one value (a
 * setting given again adds another, as "define" does), 2 a comma list;
 * -1 for a name that is none of the engine's settings. */
MORVANTA_API int morvanta_option_kind(const char* name);

/* A whole command line, argv[1..argc-1], as morvanta-strip reads it: its
 * options, the rules between them, and its FILE operands. */
MORVANTA_API int morvanta_settings_parse(morvanta_settings* settings, int argc,
                                         const char* const* argv);

/* The rules that tie the settings given to each other. */
MORVANTA_API int morvanta_settings_check(const morvanta_settings* settings);

/* Why the last call on `settings` failed; "" when it did not. */
MORVANTA_API const char* morvanta_settings_error(const morvanta_settings* settings);

/* After morvanta_settings_parse: whether the option named is given
 * ("check", "in-place", "exact", ...; 0 for an unknown name), the value of
 * "output" ("" when none), and the FILE operands. */
MORVANTA_API int morvanta_settings_given(const morvanta_settings* settings, const char* name);
MORVANTA_API const char* morvanta_settings_output(const morvanta_settings* settings);
MORVANTA_API size_t morvanta_settings_file_count(const morvanta_settings* settings);
MORVANTA_API const char* morvanta_settings_file(const morvanta_settings* settings, size_t index);

/* `name` as the filter's messages show a file's name: control characters,
 * backslashes and bytes that are not UTF-8 as C-style escapes. Writes at
 * most `room` bytes, NUL included, to `out`, and returns the length of
 * the whole, as snprintf does. */
MORVANTA_API size_t morvanta_escape_name(const char* name, char* out, size_t room);

/* morvanta-strip's --help, for a program of the name `program`; the
 * version; valid for the life of the library. */
MORVANTA_API const char* morvanta_help(const char* program);
MORVANTA_API const char* morvanta_version(void);

/* ---- Stripping ---- */

/* A stripper for one input with `settings` (copied; checked as
 * morvanta_settings_check does), into `*out`. `input` is the input's path,
 * whose folder include files are looked for in first (null or "-" for the
 * current folder); `host` may be null, and is copied. */
MORVANTA_API int morvanta_begin(const morvanta_settings* settings, const char* input,
                                const morvanta_host* host, morvanta_stripper** out);

/* Feeds `size` bytes; with `final` they end the input. After a failure the
 * stripper is spent: every later feed fails with MORVANTA_E_SPENT, and
 * morvanta_end still frees it. */
MORVANTA_API int morvanta_feed(morvanta_stripper* stripper, const char* bytes, size_t size,
                               int final);

/* The output made so far and not taken, `*size` bytes, valid until the
 * next call on the stripper; morvanta_taken lets it go. */
MORVANTA_API const char* morvanta_output(const morvanta_stripper* stripper, size_t* size);
MORVANTA_API void morvanta_taken(morvanta_stripper* stripper);

/* Why the last feed failed. */
MORVANTA_API const char* morvanta_error(const morvanta_stripper* stripper);

/* Whether anything was changed; whether an include file could not be
 * followed, so that the output may differ from what the compiler sees
 * (the filter's exit status 3); what was removed, MORVANTA_STAT_COUNT
 * numbers into `counts`. */
MORVANTA_API int morvanta_changed(const morvanta_stripper* stripper);
MORVANTA_API int morvanta_incomplete(const morvanta_stripper* stripper);
MORVANTA_API void morvanta_stats(const morvanta_stripper* stripper, uint64_t* counts);

MORVANTA_API void morvanta_end(morvanta_stripper* stripper);

#ifdef __cplusplus
}
#endif

#endif
