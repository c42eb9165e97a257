/*
 * Set up a CAN-UART-ISO board, then ping the node on its CAN bus (can2) and send a line
 * through its UART (/dev/ttySC0, looped back at the far end), with the C library. The
 * board sits at I2C address 0x27 on adapter 1.
 */
#include "OrvelCan.h"
#include "OrvelCanUart.h"
#include "OrvelSerial.h"

#include <stdio.h>
#include <string.h>

#define I2C_CHANNEL   1
#define ADDRESS       0x27
#define CAN_INTERFACE 2
#define UART          0
#define TIMEOUT_MS    1000
#define FULL_DUPLEX   0 /* the /F-H signal low */

/* The UART on CE0, the CAN controller on CE1, interrupts active low, full duplex. */
static int_t setUp(OrvelCanUartCtrl_t* pBoard)
{
    static const uint8_t noSubAddress[4] = {0, 0, 0, 0};
    int_t result = OrvelCanUartConstruct(pBoard, I2C_CHANNEL, ADDRESS);
    if (result == 0)
    {
        result = OrvelCanUartSetCeDecode(pBoard, 0x01, 0x00, 0x01, 0x00, noSubAddress);
    }
    if (result == 0)
    {
        result = OrvelCanUartSetIrq(pBoard, 0x0001, 1, 0, 0x0001, 1, 0);
    }
    if (result == 0)
    {
        result = OrvelCanUartSetFullHalfDuplex(pBoard, FULL_DUPLEX);
    }
    return result;
}

static int_t ping(OrvelCanCtrl_t* pCan)
{
    OrvelCanMsg_t message = {0};
    message.identifier = 0x321;
    message.length = 1;
    message.data8[0] = 0x01;
    OrvelCanMsg_t answer = {0};
    int_t result = OrvelCanConstruct(pCan);
    if (result == 0)
    {
        result = OrvelCanOpen(pCan, CAN_INTERFACE);
    }
    if (result == 0)
    {
        result = OrvelCanWrite(pCan, &message, TIMEOUT_MS);
    }
    if (result == 0)
    {
        result = OrvelCanRead(pCan, &answer, TIMEOUT_MS);
    }
    if (result == 0)
    {
        printf("can%d pinged 321, the node answered %03X\n", CAN_INTERFACE,
               (unsigned)answer.identifier);
    }
    return result;
}

static int_t echo(OrvelSerialUartCtrl_t* pUart)
{
    uint8_t line[] = "CAN-UART-ISO\n";
    const int_t length = (int_t)strlen((const char*)line);
    int_t result = OrvelSerialUartConstruct(pUart);
    if (result == 0)
    {
        result = OrvelSerialUartOpen(pUart, UART, 115200, 10, 0);
    }
    if (result == 0 && OrvelSerialUartWrite(pUart, line, (uint_t)length) != length)
    {
        result = 5; /* EIO: not all of it went out */
    }
    uint8_t back[32] = {0};
    for (int_t got = 0; result == 0 && got < length;)
    {
        const int_t count = OrvelSerialUartRead(pUart, back + got, (uint_t)(length - got));
        result = count > 0 ? 0 : (count < 0 ? -count : 62);
        got += count > 0 ? count : 0;
    }
    if (result == 0)
    {
        printf("ttySC%d read back: %s", UART, (const char*)back);
    }
    return result;
}

int main(void)
{
    OrvelCanUartCtrl_t board = {0};
    OrvelCanCtrl_t can = {0};
    OrvelSerialUartCtrl_t uart = {0};
    int_t result = setUp(&board);
    if (result != 0)
    {
        fprintf(stderr, "setting up the CAN-UART-ISO board failed (error %d)\n", result);
    }
    else if ((result = ping(&can)) != 0 || (result = echo(&uart)) != 0)
    {
        fprintf(stderr, "the CAN or UART exchange failed (error %d)\n", result);
    }
    (void)OrvelSerialUartDestroy(&uart);
    (void)OrvelCanDestroy(&can);
    (void)OrvelCanUartDestroy(&board);
    return result == 0 ? 0 : 1;
}
