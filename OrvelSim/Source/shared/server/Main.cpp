// orvelsimd: the server of the shared simulated Pi.
//
//   orvelsimd --socket PATH [--scenario FILE] [--ready-fd N]
//
// Programs reach it with the simulator preloaded and ORVELSIM_SHARED=PATH in their
// environment; `orvelsim start` and `./run sim --shared` start it and say so.
#include "Server.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
int usage()
{
    std::fprintf(stderr, "usage: orvelsimd --socket PATH [--scenario FILE] [--ready-fd N]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    orvelsim::shared::ServerOptions options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (i + 1 >= argc)
        {
            return usage();
        }
        if (argument == "--socket")
        {
            options.socketPath = argv[++i];
        }
        else if (argument == "--scenario")
        {
            options.scenario = argv[++i];
        }
        else if (argument == "--ready-fd")
        {
            char* end = nullptr;
            options.readyFd = static_cast<int>(std::strtol(argv[++i], &end, 10));
            if (*end != '\0' || options.readyFd < 0)
            {
                return usage();
            }
        }
        else
        {
            return usage();
        }
    }
    if (options.socketPath.empty())
    {
        return usage();
    }
    return orvelsim::shared::runServer(options);
}
