/*
 * Normalizes destinations and converts them to and from their JSON text, the quoted upper-case
 * name.
 */
#include "common/runtime/logger/destination.h"

#include "common/runtime/logger/json_token.h"

namespace logger {

// Out-of-range orders fall back to FILE; MEMORY keeps order 2 and passes unchanged.
Destination Normalized(const Destination& d) { return (d.order < 1 || d.order > 4) ? kFile : d; }

std::string DestinationToJson(const Destination& d) { return std::string(d.value); }

Destination DestinationFromJson(std::string_view raw_token) {
  const std::string token = NormalizedToken(raw_token);
  // MEMORY is not searched, so a written "MEMORY" reads back as FILE.
  for (const Destination* d : {&kFile, &kStdout, &kStderr, &kDiscard}) {
    if (token == d->value) return *d;
  }
  return kFile;
}

}  // namespace logger
