// Feeds arbitrary text to the installation manifest's parser, as a hostile
// or damaged install directory would hand it to the uninstall: whatever is
// accepted names only paths inside the destination, and writes back to a
// text that parses to the same manifest.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "install/setup/install_manifest.h"

using tesmo::setup::InstallManifest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string problem;
  const std::optional<InstallManifest> m = InstallManifest::parse(text, &problem);
  if (!m) {
    if (problem.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (m->destination().empty() || m->destination()[0] != '/') std::abort();
  for (const auto& e : m->entries())
    if (!tesmo::setup::manifestPathProblem(e.path).empty()) std::abort();
  const std::optional<InstallManifest> again = InstallManifest::parse(m->serialize(), &problem);
  if (!again || again->destination() != m->destination() || again->entries() != m->entries() ||
      again->destinationCreated() != m->destinationCreated())
    std::abort();
  return 0;
}
