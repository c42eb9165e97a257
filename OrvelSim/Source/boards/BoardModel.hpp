// What one board type adds to the management microcontroller that every board carries:
// its own actions (codes from 32), its settings and their EEPROM copy, its chips and the
// model quantities a test can set or read.
//
// A board model is one file pair, boards/<Type>Board.{hpp,cpp}, holding only the type's
// own actions and chips, and one row of the board table in BoardTypes.cpp. Its
// constructor takes (ModelContext&, const Json& description): the context is all it sees
// of the simulated Pi, the description is the board's scenario entry.
#pragma once

#include "../Json.hpp"
#include "ActionHandler.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace orvelsim
{
class ModelContext;

class BoardModel : public ActionHandler
{
  public:
    // Copies the type's settings into its simulated EEPROM (the board's save action).
    virtual void save() {}
    // Power off and on: settings back from EEPROM, conversions and outputs reset.
    virtual void powerCycle() {}

    // The (zero, span) a board of this type leaves the factory with for entry `number`.
    virtual std::optional<std::pair<float, float>> factoryCalibration(int /*number*/) const
    {
        return std::nullopt;
    }

    // Named model quantities and records beyond the common ones.
    virtual std::optional<double> getValue(const std::string& /*name*/) { return std::nullopt; }
    virtual bool setValue(const std::string& /*name*/, double /*value*/) { return false; }
    virtual std::optional<Bytes> getBytes(const std::string& /*name*/) { return std::nullopt; }
    virtual bool setBytes(const std::string& /*name*/, const Bytes& /*bytes*/) { return false; }
};

using BoardModelFactory = std::unique_ptr<BoardModel> (*)(ModelContext& context,
                                                          const Json& description);

// The factory of a board table row. A model that serves several board types of a family
// takes what tells them apart as further constructor arguments, given here
// (makeBoardModel<ProbeBoard, 2>).
template <typename Model, auto... kModelArguments>
std::unique_ptr<BoardModel> makeBoardModel(ModelContext& context, const Json& description)
{
    return std::make_unique<Model>(context, description, kModelArguments...);
}
} // namespace orvelsim
