// The options of `orvel read` and `orvel write` that go to the board: where its SPI chips
// are, and what a board of its type can be given. Each board type takes some of them;
// one that it does not take is a usage error.
#pragma once

#include "BoardAccess.hpp"

#include "CliForward.hpp"

#include <utility>
#include <vector>

namespace orvel
{
class IoOptionSet
{
  public:
    // Adds the options of the IoOption bits `which` to `app`, stored in `options`.
    IoOptionSet(CLI::App& app, IoOptions& options, unsigned which);

    // Refuses an option given that `access` does not take (`accepted` bits).
    void refuseOthers(unsigned accepted, const BoardAccess& access) const;

  private:
    std::vector<std::pair<CLI::Option*, unsigned>> mOptions;
};
} // namespace orvel
