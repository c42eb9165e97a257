// One connection of a client of the shared Pi: its requests, in their order, each made on
// the server's simulation as the program's call would be made on a simulation of its own
// (Requests.hpp says what each carries), with the program's memory that the call reaches
// in an Arena of the copies the request brought.
#pragma once

#include "ServedFiles.hpp"

namespace orvelsim::shared
{
// Serves the connection until the client closes it; then closes it.
void serveConnection(int connection, ServedFiles& files);
} // namespace orvelsim::shared
