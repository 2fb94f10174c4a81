#pragma once
// Explicit little-endian field access: records are encoded byte by byte, never
// by copying a C++ struct to disk.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velgate {

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

inline std::uint16_t getU16(ConstBytes b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::int16_t getI16(ConstBytes b, std::size_t at) { return static_cast<std::int16_t>(getU16(b, at)); }
inline std::int32_t getI32(ConstBytes b, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
                                   (static_cast<std::uint32_t>(b[at + 2]) << 16) |
                                   (static_cast<std::uint32_t>(b[at + 3]) << 24));
}
inline void putU16(Bytes b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putI16(Bytes b, std::size_t at, std::int16_t v) { putU16(b, at, static_cast<std::uint16_t>(v)); }
inline void putI32(Bytes b, std::size_t at, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (8 * i));
}

// A record-sized view of bytes whose size comes from outside (a read, a
// caller's buffer): anything but exactly N bytes is refused, never read past.
template <std::size_t N>
std::span<const std::uint8_t, N> exactSpan(ConstBytes b) {
  if (b.size() != N)
    throw std::length_error("expected " + std::to_string(N) + " bytes, got " + std::to_string(b.size()));
  return std::span<const std::uint8_t, N>(b.data(), N);
}
template <std::size_t N>
std::span<std::uint8_t, N> exactSpan(Bytes b) {
  if (b.size() != N)
    throw std::length_error("expected " + std::to_string(N) + " bytes, got " + std::to_string(b.size()));
  return std::span<std::uint8_t, N>(b.data(), N);
}

// The first N bytes of `b` as a fixed-size view, so that the fields decoded
// from it are placed by offsets checked when compiling. A buffer shorter than N
// is the caller's fault; it throws rather than be read past its end.
template <std::size_t N>
std::span<const std::uint8_t, N> firstBytes(ConstBytes b) {
  if (b.size() < N) throw std::out_of_range("buffer shorter than the record it should hold");
  return b.first<N>();
}

// Texts are kept as bytes of the DOS code page; these views avoid sign surprises.
inline std::string_view asText(ConstBytes b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}
inline ConstBytes asBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace velgate
