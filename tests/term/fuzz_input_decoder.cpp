// Fuzzes the terminal input decoder: any bytes, fed in pieces at advancing times, with deadlines
// expired in between, must decode without a crash, keep its pending sequence bounded and leave
// nothing pending once every deadline has passed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pc/term/input_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  pc::term::InputDecoder decoder([](const pc::term::InputEvent& e) {
    if (e.Kind == pc::term::InputEventKind::Key && e.Key == 0) std::abort();  // no empty keys
  });
  decoder.SetKittyProtocol(data[0] & 1);
  int64_t now = 0;
  size_t i = 1;
  while (i < size) {
    // Each chunk: a length byte (low 4 bits) and a time step (high 4 bits, x 10 ms).
    uint8_t control = data[i++];
    size_t n = control & 0x0F;
    if (n > size - i) n = size - i;
    decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + i), n), now);
    i += n;
    now += (control >> 4) * 10;
    decoder.Expire(now);
  }
  for (int round = 0; round < 16; ++round) {
    if (auto deadline = decoder.Deadline()) decoder.Expire(*deadline);
  }
  if (decoder.Deadline()) std::abort();
  return 0;
}
