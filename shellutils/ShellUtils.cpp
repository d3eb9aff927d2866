// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellUtils.h"

#include <gio/gio.h>
#include <glib.h>

#include <memory>
#include <string>

namespace morvanta::shell {

namespace {

// Owners for GLib values, so every way out frees them.
struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
struct GUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GBookmarkFileFree {
  void operator()(GBookmarkFile* b) const { g_bookmark_file_free(b); }
};
using GString_ = std::unique_ptr<gchar, GFree>;
using GFile_ = std::unique_ptr<GFile, GUnref>;
using GError_ = std::unique_ptr<GError, GErrorFree>;
using GBookmarkFile_ = std::unique_ptr<GBookmarkFile, GBookmarkFileFree>;

enum class Target { Item, Folder };

// The verbs the desktop can honour, and what each asks of the item.
struct Verb {
  std::string_view name;
  Target target;
};
constexpr Verb kVerbs[] = {
    {"open", Target::Item},
    {"explore", Target::Folder},
};

const Verb* FindVerb(std::string_view name) {
  for (const Verb& verb : kVerbs) {
    if (g_ascii_strncasecmp(verb.name.data(), name.data(), name.size()) == 0 &&
        verb.name.size() == name.size()) {
      return &verb;
    }
  }
  return nullptr;
}

std::string RecentFilePath() {
  const char* dataHome = g_getenv("XDG_DATA_HOME");
  GString_ dir(dataHome != nullptr && dataHome[0] == '/'
                   ? g_strdup(dataHome)
                   : g_build_filename(g_get_home_dir(), ".local", "share", nullptr));
  GString_ path(g_build_filename(dir.get(), "recently-used.xbel", nullptr));
  return path.get();
}

void AddToRecentDocuments(const std::string& uri) {
  const std::string path = RecentFilePath();
  GBookmarkFile_ bookmarks(g_bookmark_file_new());
  GError* rawError = nullptr;
  if (!g_bookmark_file_load_from_file(bookmarks.get(), path.c_str(), &rawError)) {
    GError_ error(rawError);
    // Only a missing list may be started afresh; an unreadable one is left
    // alone rather than replaced.
    if (!g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      return;
    }
  }
  gboolean uncertain = FALSE;
  GString_ contentType(g_content_type_guess(uri.c_str(), nullptr, 0, &uncertain));
  GString_ mimeType(g_content_type_get_mime_type(contentType.get()));
  g_bookmark_file_set_mime_type(bookmarks.get(), uri.c_str(),
                                mimeType ? mimeType.get() : "application/octet-stream");
  // Desktops skip entries that name no application.
  const char* program = g_get_prgname() != nullptr ? g_get_prgname() : "morvanta";
  const std::string exec = std::string(program) + " %u";
  g_bookmark_file_add_application(bookmarks.get(), uri.c_str(), program, exec.c_str());

  gsize length = 0;
  GString_ data(g_bookmark_file_to_data(bookmarks.get(), &length, nullptr));
  if (!data) {
    return;
  }
  GString_ dir(g_path_get_dirname(path.c_str()));
  g_mkdir_with_parents(dir.get(), 0700);
  // Written to a temporary file and renamed over the list.
  GError* writeError = nullptr;
  if (!g_file_set_contents(path.c_str(), data.get(), static_cast<gssize>(length), &writeError)) {
    GError_ discard(writeError);
  }
}

}  // namespace

bool ShellExecuteFile(std::string_view Operation, std::string_view FileName, bool AddToRecent) {
  const Verb* verb = FindVerb(Operation);
  if (verb == nullptr || FileName.empty()) {
    return false;
  }
  const std::string item(FileName);
  const bool isUri = g_uri_peek_scheme(item.c_str()) != nullptr;
  const GFile_ file(isUri ? g_file_new_for_uri(item.c_str()) : g_file_new_for_path(item.c_str()));
  if (g_file_is_native(file.get())) {
    const GFileType type = g_file_query_file_type(file.get(), G_FILE_QUERY_INFO_NONE, nullptr);
    if (type == G_FILE_TYPE_UNKNOWN) {
      return false;  // missing
    }
    if (verb->target == Target::Folder && type != G_FILE_TYPE_DIRECTORY) {
      return false;
    }
  } else if (verb->target == Target::Folder) {
    return false;
  }
  // A URI goes on as given; a path, now absolute, goes as its file URI.
  const GString_ uri(isUri ? g_strdup(item.c_str()) : g_file_get_uri(file.get()));
  GError* rawError = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &rawError)) {
    GError_ error(rawError);
    return false;
  }
  if (AddToRecent) {
    AddToRecentDocuments(uri.get());
  }
  return true;
}

}  // namespace morvanta::shell
