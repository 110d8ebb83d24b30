// The key of a cached page or record: its file's key identity
// (cKeyIdentity::CacheOrder) and its byte position in the file, with the
// hash the caches' tables use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

using PositionKey = std::pair<uint64_t, int32_t>;

struct PositionKeyHash {
  size_t operator()(const PositionKey& key) const {
    // Positions are mostly multiples of a page or record length: the bits
    // are mixed so that every bucket is used.
    uint64_t x = key.first * 0x9E3779B97F4A7C15ULL ^ static_cast<uint32_t>(key.second);
    x = (x ^ (x >> 31)) * 0xBF58476D1CE4E5B9ULL;
    return static_cast<size_t>(x ^ (x >> 29));
  }
};
