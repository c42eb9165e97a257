/*
 * Send a CAN frame from can0 to can1 (the TWIN-CAN-ISO board's two controllers on one
 * bus), ping the node on can2's bus (the CAN-UART-ISO board), and echo a line through
 * /dev/ttySC0, with the library's CAN and UART records. Runs on a Pi with the boards and
 * on the simulated Pi (./run sim -- build/bin/can_serial_c).
 */
#include "OrvelCan.h"
#include "OrvelSerial.h"

#include <stdio.h>
#include <string.h>

#define TIMEOUT_MS 1000

static int failed(const char* what, int result)
{
    fprintf(stderr, "%s failed with error %d\n", what, result);
    return 1;
}

static void printFrame(const char* what, const OrvelCanMsg_t* pMsg)
{
    printf("%s %03X [%u]", what, (unsigned)pMsg->identifier, (unsigned)pMsg->length);
    for (unsigned i = 0; i < pMsg->length && i < ORVEL_CAN_DATA_MAX; ++i)
    {
        printf(" %02X", pMsg->data8[i]);
    }
    printf("\n");
}

/* A frame from can0 to can1, then a ping answered by the node on can2's bus. */
static int canExchange(const OrvelCanCtrl_t can[3])
{
    OrvelCanMsg_t message = {0};
    message.identifier = 0x123;
    message.length = 4;
    memcpy(message.data8, "\xDE\xAD\xBE\xEF", 4);
    OrvelCanMsg_t received = {0};
    int_t result = OrvelCanWrite(&can[0], &message, TIMEOUT_MS);
    if (result == 0)
    {
        result = OrvelCanRead(&can[1], &received, TIMEOUT_MS);
    }
    if (result != 0)
    {
        return failed("can0 to can1", result);
    }
    printFrame("can1 received", &received);

    message.identifier = 0x321;
    message.length = 1;
    result = OrvelCanWrite(&can[2], &message, TIMEOUT_MS);
    if (result == 0)
    {
        result = OrvelCanRead(&can[2], &received, TIMEOUT_MS);
    }
    if (result != 0)
    {
        return failed("pinging on can2", result);
    }
    printFrame("the node on can2 answered", &received);
    return 0;
}

/* Opens can0, can1 and can2, runs the exchange, and destroys the records whatever
 * happened (a destroy also closes an open socket). */
static int canExample(void)
{
    OrvelCanCtrl_t can[3] = {{0}};
    int status = 0;
    for (int_t i = 0; i < 3 && status == 0; ++i)
    {
        int_t result = OrvelCanConstruct(&can[i]);
        if (result == 0)
        {
            result = OrvelCanOpen(&can[i], i);
        }
        if (result != 0)
        {
            status = failed("opening a CAN interface", result);
        }
    }
    if (status == 0)
    {
        status = canExchange(can);
    }
    for (int_t i = 0; i < 3; ++i)
    {
        (void)OrvelCanDestroy(&can[i]);
    }
    return status;
}

/* Writes a line to the open port and reads its echo back. */
static int serialEcho(const OrvelSerialUartCtrl_t* pUart)
{
    uint8_t line[] = "Hello over the UART\n";
    const int_t length = (int_t)strlen((const char*)line);
    if (OrvelSerialUartWrite(pUart, line, (uint_t)length) != length)
    {
        return failed("writing to /dev/ttySC0", 5);
    }
    uint8_t echo[64] = {0};
    int_t got = 0;
    while (got < length)
    {
        const int_t count = OrvelSerialUartRead(pUart, echo + got, (uint_t)(length - got));
        if (count <= 0)
        {
            return failed("reading the echo", count < 0 ? -count : 62);
        }
        got += count;
    }
    printf("ttySC0 echoed: %s", (const char*)echo);
    return 0;
}

/* Opens /dev/ttySC0 raw at 115200 baud, runs the echo, and destroys the record. */
static int serialExample(void)
{
    OrvelSerialUartCtrl_t uart = {0};
    int_t result = OrvelSerialUartConstruct(&uart);
    if (result == 0)
    {
        result = OrvelSerialUartOpen(&uart, 0, 115200, 10, 0);
    }
    const int status = result == 0 ? serialEcho(&uart) : failed("opening /dev/ttySC0", result);
    (void)OrvelSerialUartDestroy(&uart);
    return status;
}

int main(void)
{
    return canExample() != 0 || serialExample() != 0;
}
