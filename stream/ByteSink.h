#pragma once

#include <cstddef>
#include <cstdint>

namespace morvane {

// Something bytes are hashed into, piece by piece, in order.
class ByteSink {
  public:
    virtual void update(const uint8_t* bytes, size_t n) = 0;

  protected:
    ~ByteSink() = default;
};

}  // namespace morvane
