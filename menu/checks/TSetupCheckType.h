// Why install checks run, and the set of those reasons a check runs for.
#pragma once

#include <cstdint>

enum TSetupCheckType : uint8_t {
  sctInstallVorschlag = 0,  // building the list of suggested setups
  sctUpdate = 1,            // an update entry is started or filtered
  sctNew = 2,               // a new-installation entry is started
};

// A set of TSetupCheckType, stored as one byte: bit n stands for the type
// with number n (bit 0 suggestion, bit 1 update, bit 2 new).
using TSetupCheckTypes = uint8_t;

constexpr TSetupCheckTypes SetupCheckTypeBit(TSetupCheckType type) {
  return static_cast<TSetupCheckTypes>(1u << static_cast<unsigned>(type));
}

constexpr bool HasSetupCheckType(TSetupCheckTypes types, TSetupCheckType type) {
  return (types & SetupCheckTypeBit(type)) != 0;
}

constexpr TSetupCheckTypes kAllSetupCheckTypes =
    SetupCheckTypeBit(sctInstallVorschlag) | SetupCheckTypeBit(sctUpdate) | SetupCheckTypeBit(sctNew);
