// libarchive, loaded when the first archive is opened. The PC programs start after every
// command, and libarchive brings a dozen libraries of its own (compressors, XML, ICU): loading
// them only in a process that reads an archive keeps every other start as quick as before.
#pragma once

#include <archive.h>
#include <archive_entry.h>

namespace pc::dos {

// The libarchive calls the archive drives use, by name.
#define KL_ARCHIVE_CALLS(X)                                                                      \
  X(archive_read_new) X(archive_read_free) X(archive_read_support_filter_all)                  \
  X(archive_read_support_format_tar) X(archive_read_support_format_cpio)                       \
  X(archive_read_support_format_zip) X(archive_read_support_format_7zip)                       \
  X(archive_read_support_format_iso9660) X(archive_read_support_format_ar)                     \
  X(archive_read_support_format_rar) X(archive_read_support_format_rar5)                       \
  X(archive_read_support_format_cab) X(archive_read_support_format_lha)                        \
  X(archive_read_set_callback_data) X(archive_read_set_read_callback)                          \
  X(archive_read_set_seek_callback) X(archive_read_set_skip_callback) X(archive_read_open1)    \
  X(archive_read_next_header) X(archive_read_data_block) X(archive_error_string)               \
  X(archive_filter_bytes) X(archive_entry_pathname) X(archive_entry_pathname_utf8)             \
  X(archive_entry_filetype) X(archive_entry_size) X(archive_entry_size_is_set)                 \
  X(archive_entry_mtime) X(archive_entry_mtime_is_set) X(archive_entry_perm)                   \
  X(archive_entry_symlink) X(archive_entry_symlink_utf8) X(archive_entry_hardlink)             \
  X(archive_entry_hardlink_utf8) X(archive_entry_is_encrypted) X(archive_entry_sparse_count)          \
  X(archive_format)

struct ArchiveLibrary {
#define KL_ARCHIVE_POINTER(name) decltype(&::name) name = nullptr;
  KL_ARCHIVE_CALLS(KL_ARCHIVE_POINTER)
#undef KL_ARCHIVE_POINTER
};

// The loaded library; null when this machine has none (archives then open as plain files).
const ArchiveLibrary* Libarchive();

}  // namespace pc::dos
