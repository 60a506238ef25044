// The remote control of an rclone mount that kl started: rclone serves it on 127.0.0.1 with a
// random user and password, which kl keeps in "<mount point>.rc" (mode 0600, in the session's
// private TEMP). Calls go through `rclone rc` itself, the password in its environment (never on a
// command line); the answers are rclone's JSON. The DOS layer asks it whether a copy reached the
// remote; kl asks it what is still to be sent at the end of the session.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos.h"

namespace pc::dos {

// A JSON value as rclone writes its answers.
struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object } Type = Kind::Null;
  bool Bool = false;
  double Number = 0;
  std::string String;
  std::vector<JsonValue> Items;
  std::map<std::string, JsonValue> Members;
  // A member of an object (a Null value when there is none).
  const JsonValue& operator[](const std::string& name) const;
};
// nullopt when text is not one whole JSON value.
std::optional<JsonValue> ParseJson(std::string_view text);
// Nanoseconds since 1970 of an RFC 3339 time as Go writes it ("2027-01-05T01:18:25.86Z",
// "...+01:00"); nullopt when it is not one.
std::optional<int64_t> ParseRfc3339Ns(std::string_view text);

struct RcloneControl {
  std::string Url, User, Password;
};
// Where the control of the engine serving mountPoint is kept.
std::string RcloneControlFile(const std::string& mountPoint);
bool WriteRcloneControl(const std::string& mountPoint, const RcloneControl& control);
// nullopt when there is none, or the file is not this user's own, private, regular file.
std::optional<RcloneControl> ReadRcloneControl(const std::string& mountPoint);
// Calls method with key=value parameters; nullopt when rclone could not be asked or did not
// give a JSON answer (failure: what `rclone rc` said about it).
std::optional<JsonValue> CallRclone(const RcloneControl& control, const std::string& method,
                                    const std::vector<std::string>& parameters = {},
                                    std::string* failure = nullptr);

// Whether the remote holds a file written through an rclone mount: Sent once an upload of it
// that started at or after sinceNs (wall clock) ended well, Failed (with rclone's reason) when
// the last such upload failed, Pending while none has ended. The upload state of relativeName (the path below the mount's root, with '/') in the list of
// finished transfers rclone gives (core/transferred).
UploadState UploadStateIn(const JsonValue& transferred, const std::string& relativeName,
                          int64_t sinceNs, std::string* reason);
// The upload state of a host file below a drive's root (Sent when the drive is no rclone mount).
UploadState UploadStateOf(const std::string& hostPath, int64_t sinceNs, std::string* reason);
// Where the engine serving mountPoint writes its log.
std::string RcloneLogFile(const std::string& mountPoint);
// True when a piece of rclone's log says something about relativeName's upload: a line about
// it ("NAME: Copied (new)", "NAME: vfs cache: failed to upload ...") other than its queuing.
bool LogTellsOfUpload(std::string_view lines, const std::string& relativeName);

// Follows one file's upload on the rclone drive it was written to, cheaply: rclone's remote
// control (a process of its own each time) is asked only when the engine's log (watched with
// inotify) has a line about the file, and at least once a second in case the log says nothing.
class UploadWatch {
 public:
  UploadWatch(const std::string& hostPath, int64_t sinceNs);
  ~UploadWatch();
  UploadWatch(const UploadWatch&) = delete;
  UploadWatch& operator=(const UploadWatch&) = delete;
  // The upload's state after waiting at most waitMs for news of it (Sent at once on a drive
  // that is no rclone mount).
  UploadState Next(int waitMs, std::string* reason);

 private:
  bool ReadNewLines();
  std::optional<RcloneControl> control_;
  std::string relative_;
  int64_t since_ = 0;
  int inotify_ = -1, log_ = -1;
  std::string partial_;         // the log's last line while rclone is still writing it
  bool askNow_ = false;
  off_t toldBy_ = -1;           // the log's size once it told of the file (-1: not yet)
  int64_t askedMs_ = 0;         // monotonic ms of the last question
};

// Waits until the remote holds a file closed on such a drive: None, or WriteFault when rclone
// could not send it.
Error AwaitUpload(const std::string& hostPath, int64_t sinceNs);

}  // namespace pc::dos
