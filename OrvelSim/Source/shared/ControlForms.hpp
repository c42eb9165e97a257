// The control calls whose arguments are buffers and their lengths, or records that hold
// strings, on the shared Pi: each call's two halves side by side, the program's (which
// forwards it) and the server's (which makes it), so that both read what the other writes.
// The log's entries come in batches and stay in this process, since OrvelSimLogGet's
// pointers must outlive the call.
#pragma once

#include "OrvelSim.h"
#include "Wire.hpp"

#include <atomic>

namespace orvelsim::shared
{
int forwardStart(const char* scenario);
int forwardLogGet(size_t index, OrvelSimLogEntry* pEntry);
// The entries this process holds are given up (its own clear, start or stop).
void forgetForwardedLog();
int forwardFaultAdd(const OrvelSimFault* pFault);
int forwardGpioGetConsumer(int pin, int* pRequestedFlg, char* pConsumer, size_t capacity);
int forwardBoardGetBytes(int adapter, int address, const char* name, uint8_t* pBuffer,
                         size_t capacity, size_t* pLength);
int forwardBoardSetBytes(int adapter, int address, const char* name, const uint8_t* pBuffer,
                         size_t length);
int forwardSerialInject(int port, const uint8_t* pData, size_t length);
int forwardSerialTake(int port, uint8_t* pBuffer, size_t capacity, int timeoutMs,
                      size_t* pLength);
int forwardCanInject(const char* interfaceName, const uint8_t* pFrame);
int forwardDescribe(char* pText, size_t capacity, size_t* pLength);

// The processes the shared Pi's server serves now, which OrvelSimDescribe tells there.
std::atomic<int>& servedProcesses();

// The server's side of any control request: the call made on its simulation, its
// results and the text of its last error written to `answer`.
void serveControl(wire::Reader& request, wire::Writer& answer);
} // namespace orvelsim::shared
