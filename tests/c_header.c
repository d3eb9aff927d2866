/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The C interface from C itself: the header is plain C, and a whole run
 * needs nothing else. */
#include <string.h>

#include "morvanta/morvanta.h"

int StripFromC(const char* text, char* out, size_t room) {
  morvanta_settings* settings = morvanta_settings_new();
  morvanta_stripper* stripper = NULL;
  int status = morvanta_settings_set(settings, "exact", NULL);
  if (status == MORVANTA_OK) {
    status = morvanta_begin(settings, NULL, NULL, &stripper);
  }
  morvanta_settings_free(settings);
  if (status == MORVANTA_OK) {
    status = morvanta_feed(stripper, text, strlen(text), 1);
  }
  if (status == MORVANTA_OK) {
    size_t size = 0;
    const char* bytes = morvanta_output(stripper, &size);
    if (size >= room) {
      size = room - 1;
    }
    memcpy(out, bytes, size);
    out[size] = '\0';
  }
  morvanta_end(stripper);
  return status;
}
