// A drive kind for the tests: a tree of directories and files held in memory, writable. It is
// the whole of a drive kind: this one file implementing pc::dos::Volume, and its registration
// (pc::dos::MountVolume). Node numbers are indexes into the node table; a removed node stays as
// a gap, so numbers never move.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pc/dos/volume.h"

namespace kl_dos_test {

// Callers walk from the root with Child and then pass node numbers, which Live and IsDir turn away
// when they are out of range or removed. Names, contents and links all sit in nodes_, where Parent
// and Children must agree; Add, Unlink and Rename keep them so. An open File holds the volume and
// a node number, so it reads and writes the same bytes whose size EntryOf and List report. A
// shared_ptr must own the volume before Open or Create, since both call shared_from_this.
class MemoryVolume final : public pc::dos::Volume, public std::enable_shared_from_this<MemoryVolume> {
 public:
  using Error = pc::dos::Error;
  using Node = pc::dos::VolumeNode;
  struct Entry {
    std::string Name;
    bool Directory = false;
    bool Removed = false;
    Node Parent = 0;
    std::string Data;
    // Compared with the end of the read: with 10 here, a read of 4 bytes at 8 fails whole, while
    // one of 2 bytes at 8 still passes.
    uint64_t ReadFailsFrom = UINT64_MAX;  // a read reaching this byte fails, as a bad disk's would
    uint32_t Mode = 0644;
    int64_t MTime = 1700000000;
    std::vector<Node> Children;
  };

  MemoryVolume() {
    Entry root;
    root.Directory = true;
    // The first node pushed gets index 0, and Put counts on kVolumeRoot being that number.
    nodes_.push_back(std::move(root));
  }

  // Test set-up: a file or directory by a path of host names ("a/b.txt"), parents made.
  Node Put(const std::string& path, const std::string* data) {
    Node at = pc::dos::kVolumeRoot;
    size_t i = 0;
    while (i < path.size()) {
      // At the last part find gives npos, which min cuts to the length: "a/b.txt" yields "a", then
      // "b.txt", and i becomes 8, past the 7 characters, ending the loop.
      const size_t end = std::min(path.find('/', i), path.size());
      const std::string part = path.substr(i, end - i);
      const bool last = end == path.size();
      auto child = Child(at, part);
      // Parts already there are reused. A new one is a directory unless it is the last and data
      // was given, so null data makes a directory of the whole path.
      at = child.Ok() ? child.Value : Add(at, part, !(last && data));
      i = end + 1;
    }
    if (data) nodes_[at].Data = *data;
    return at;
  }
  const Entry& At(Node n) const { return nodes_[n]; }
  // The reference lasts only until a node is added, as the vector may then move its entries.
  Entry& At(Node n) { return nodes_[n]; }

  pc::dos::Result<pc::dos::VolumeEntry> EntryOf(Node node) override {
    if (!Live(node)) return {{}, Error::FileNotFound};
    const Entry& e = nodes_[node];
    pc::dos::VolumeEntry out;
    out.Node = node;
    out.HostName = e.Name;
    out.Kind = e.Directory ? pc::dos::EntryKind::Directory : pc::dos::EntryKind::File;
    out.Size = e.Data.size();
    out.MTime = e.MTime;
    out.Mode = e.Mode;
    return {out, Error::None};
  }
  pc::dos::Result<std::vector<pc::dos::VolumeEntry>> List(Node dir) override {
    if (!IsDir(dir)) return {{}, Error::PathNotFound};
    std::vector<pc::dos::VolumeEntry> out;
    // Value needs no check: Unlink takes a removed node out of its parent's Children, so the nodes
    // listed here are live.
    for (Node c : nodes_[dir].Children) out.push_back(EntryOf(c).Value);
    return {out, Error::None};
  }
  pc::dos::Result<Node> Child(Node dir, std::string_view name) override {
    if (!IsDir(dir)) return {0, Error::PathNotFound};
    // Names match byte for byte; case folding and aliases are left to the caller.
    for (Node c : nodes_[dir].Children)
      if (nodes_[c].Name == name) return {c, Error::None};
    return {0, Error::FileNotFound};
  }
  Node Parent(Node node) override { return node < nodes_.size() ? nodes_[node].Parent : 0; }

  // Each call looks the entry up again by number, because a reference kept across calls would
  // dangle once the table grows. A removed file keeps its Data, so a handle still open goes on
  // working.
  class File final : public pc::dos::VolumeFile {
   public:
    File(std::shared_ptr<MemoryVolume> v, Node n) : v_(std::move(v)), n_(n) {}
    int64_t Read(void* buffer, size_t count) override {
      const std::string& d = v_->nodes_[n_].Data;
      // This also keeps the unsigned subtraction below from wrapping when the position is past the
      // end.
      if (pos_ >= d.size()) return 0;
      const size_t k = std::min<size_t>(count, d.size() - pos_);
      if (pos_ + k > v_->nodes_[n_].ReadFailsFrom) return -1;
      std::memcpy(buffer, d.data() + pos_, k);
      pos_ += k;
      return static_cast<int64_t>(k);
    }
    int64_t Write(const void* buffer, size_t count) override {
      std::string& d = v_->nodes_[n_].Data;
      if (count == 0) {
        // Cuts or extends: at position 3 "hello" becomes "hel", at position 8 it gains three zero
        // bytes.
        d.resize(pos_);  // DOS: a write of nothing sets the end
        return 0;
      }
      // Only ever grows, so overwriting the middle keeps the tail. Writing 2 bytes at 8 into a
      // file of 5 makes it 10 long, with zeros at 5 to 7.
      if (d.size() < pos_ + count) d.resize(pos_ + count);
      std::memcpy(d.data() + pos_, buffer, count);
      pos_ += count;
      return static_cast<int64_t>(count);
    }
    bool Seek(uint64_t position) override {
      pos_ = position;
      return true;
    }
    uint64_t Position() const override { return pos_; }
    uint64_t Size() const override { return v_->nodes_[n_].Data.size(); }
    int64_t MTime() const override { return v_->nodes_[n_].MTime; }
    uint32_t Mode() const override { return v_->nodes_[n_].Mode; }
    std::pair<uint64_t, uint64_t> Identity() const override { return v_->Identity(n_); }

   private:
    std::shared_ptr<MemoryVolume> v_;
    Node n_;
    uint64_t pos_ = 0;
  };

  // The flag is ignored and File has no check of its own, so a handle opened for reading must be
  // held to that by the caller.
  pc::dos::Result<std::unique_ptr<pc::dos::VolumeFile>> Open(Node file, bool) override {
    if (!Live(file)) return {nullptr, Error::FileNotFound};
    if (nodes_[file].Directory) return {nullptr, Error::AccessDenied};
    return {std::make_unique<File>(shared_from_this(), file), Error::None};
  }
  std::pair<uint64_t, uint64_t> Identity(Node node) override { return {0xFEED000000000000ull, node + 1}; }
  uint64_t Generation() override { return 1; }
  uint64_t TotalBytes() override { return 1 << 20; }
  uint64_t FreeBytes() override { return (1 << 20) - 1000; }

  bool ReadOnly() override { return false; }
  pc::dos::Result<std::unique_ptr<pc::dos::VolumeFile>> Create(Node dir, std::string_view name, uint32_t mode) override {
    if (!IsDir(dir)) return {nullptr, Error::PathNotFound};
    Node n = 0;
    // An existing file is emptied in place and keeps its node number, so handles already open on
    // it see the new contents.
    if (auto existing = Child(dir, name); existing.Ok()) {
      n = existing.Value;
      if (nodes_[n].Directory) return {nullptr, Error::AccessDenied};
      nodes_[n].Data.clear();
    } else {
      n = Add(dir, std::string(name), false);
    }
    nodes_[n].Mode = mode;
    return {std::make_unique<File>(shared_from_this(), n), Error::None};
  }
  pc::dos::Status MakeDirectory(Node dir, std::string_view name) override {
    if (!IsDir(dir)) return Error::PathNotFound;
    if (Child(dir, name).Ok()) return Error::AccessDenied;
    Add(dir, std::string(name), true);
    return Error::None;
  }
  pc::dos::Status Remove(Node dir, std::string_view name) override {
    auto c = Child(dir, name);
    if (!c.Ok()) return Error::FileNotFound;
    if (nodes_[c.Value].Directory) return Error::AccessDenied;
    Unlink(c.Value);
    return Error::None;
  }
  pc::dos::Status RemoveDirectory(Node dir, std::string_view name) override {
    auto c = Child(dir, name);
    if (!c.Ok() || !nodes_[c.Value].Directory) return Error::PathNotFound;
    // Only an empty directory goes, so no live node is left under a removed parent.
    if (!nodes_[c.Value].Children.empty()) return Error::AccessDenied;
    Unlink(c.Value);
    return Error::None;
  }
  pc::dos::Status Rename(Node fromDir, std::string_view from, Node toDir, std::string_view to) override {
    auto c = Child(fromDir, from);
    if (!c.Ok()) return Error::FileNotFound;
    // A taken target name is refused, never overwritten; renaming an entry to its own present name
    // is refused too.
    if (!IsDir(toDir) || Child(toDir, to).Ok()) return Error::AccessDenied;
    // Must come before Parent changes, since Unlink finds the old list through it. It also marks
    // the node removed, which the next line undoes; the number stays, so open handles follow the
    // rename.
    Unlink(c.Value);
    nodes_[c.Value].Removed = false;
    nodes_[c.Value].Name = std::string(to);
    nodes_[c.Value].Parent = toDir;
    nodes_[toDir].Children.push_back(c.Value);
    return Error::None;
  }
  pc::dos::Status SetMode(Node node, uint32_t mode) override {
    if (!Live(node)) return Error::FileNotFound;
    nodes_[node].Mode = mode;
    return Error::None;
  }

 private:
  bool Live(Node n) const { return n < nodes_.size() && !nodes_[n].Removed; }
  bool IsDir(Node n) const { return Live(n) && nodes_[n].Directory; }
  // Checks neither the directory nor a duplicate name: callers do both first.
  Node Add(Node dir, std::string name, bool directory) {
    Entry e;
    e.Name = std::move(name);
    e.Directory = directory;
    e.Parent = dir;
    e.Mode = directory ? 0755 : 0644;
    nodes_.push_back(std::move(e));
    // Indexed afresh after the push above, which may have moved the directory's own entry.
    nodes_[dir].Children.push_back(nodes_.size() - 1);
    return nodes_.size() - 1;
  }
  void Unlink(Node n) {
    auto& siblings = nodes_[nodes_[n].Parent].Children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), n), siblings.end());
    nodes_[n].Removed = true;
  }

  std::vector<Entry> nodes_;
};

}  // namespace kl_dos_test
