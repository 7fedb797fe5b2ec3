#pragma once

#include <cstddef>

namespace kavrel {

// The limits of a module list and of one module's texts, named once: the list
// file's reader, the registry, the editor and every message that states a
// limit take it from here.

// Modules a list holds at most.
inline constexpr std::size_t kMaxModules = 50;
// Bytes of one line of the list file that the reader keeps (its field buffer
// holds one more, the terminating zero).
inline constexpr std::size_t kMaxFieldBytes = 31;

// The most bytes the editor takes for a module's name, its address, its TCP
// port, an input's or an output's label and its poll period.
inline constexpr int kModuleNameLimit = 30;
inline constexpr int kModuleAddressLimit = 15; // "255.255.255.255"
inline constexpr int kModulePortLimit = 5;     // "65535"
inline constexpr int kModuleLabelLimit = 12;
inline constexpr int kModulePeriodLimit = 4; // "5000"

static_assert(kModuleNameLimit < static_cast<int>(kMaxFieldBytes) &&
                  kModuleAddressLimit < static_cast<int>(kMaxFieldBytes) &&
                  kModuleLabelLimit < static_cast<int>(kMaxFieldBytes),
              "whatever the editor writes, the reader reads back whole");

} // namespace kavrel
