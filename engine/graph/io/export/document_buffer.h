#pragma once
// The memory behind one document being built.
//
// An export writes its document into one std::string, in passes (the nodes, then the edges), one
// piece of text per item (a node, or a listed node's edges). Two costs besides the writing itself
// are kept small here:
//   - Growth. After a small sample of a pass's items, the buffer is reserved for the rest at the
//     sample's rate plus a margin, so it grows once while it is still small instead of being
//     doubled, and copied whole, late in the pass when it is large. Reserved bytes that are never
//     written cost address space only, not memory.
//   - First touch. Fresh memory is mapped one page fault per 4 KiB page, which on a virtual
//     machine can cost more than writing the page. Large reservations ask for huge pages, and the
//     stretch just ahead of the writer is mapped in one call, so resident memory stays close to
//     the document's size.
// Both are hints: where the system refuses them, the document is the same, only slower to build.

#include <cstddef>
#include <string>

namespace tarnel::engine {

class DocumentBuffer {
 public:
  // Reserves `initial` bytes of `out`.
  DocumentBuffer(std::string& out, std::size_t initial);

  // A pass of `items` items starts at the document's current end.
  void begin_pass(std::size_t items);

  // Call after each item of the pass with the number of items written so far.
  void after_item(std::size_t done) {
    if (done == sample_ && done < items_) reserve_rest(done);
    if (out_.size() + kAhead / 2 > mapped_end_ || out_.data() != mapped_base_) map_ahead();
  }

 private:
  // What is mapped ahead of the writer in one call.
  static constexpr std::size_t kAhead = std::size_t{16} << 20;

  void reserve_rest(std::size_t done);
  void reserve(std::size_t capacity);
  void map_ahead();

  std::string& out_;
  std::size_t items_ = 0;
  std::size_t pass_start_ = 0;
  std::size_t sample_ = 0;
  const char* mapped_base_ = nullptr;  // the buffer that `mapped_end_` measures
  std::size_t mapped_end_ = 0;         // offsets below it are mapped (or were asked to be)
};

}  // namespace tarnel::engine
