/*
 * Set up a TWIN-CAN-ISO board, then pass a CAN frame each way between its controllers
 * (can0 and can1, on one bus), with the C library. The board sits at I2C address 0x26 on
 * adapter 1.
 */
#include "OrvelCan.h"
#include "OrvelTwinCan.h"

#include <stdio.h>

#define I2C_CHANNEL 1
#define ADDRESS     0x26
#define TIMEOUT_MS  1000

/* Each controller straight on its chip enable, each interrupt output active low. */
static int_t setUp(OrvelTwinCanCtrl_t* pBoard)
{
    static const uint8_t noSubAddress[4] = {0, 0, 0, 0};
    int_t result = OrvelTwinCanConstruct(pBoard, I2C_CHANNEL, ADDRESS);
    if (result == 0)
    {
        result = OrvelTwinCanSetCeDecode(pBoard, 0x01, 0x00, 0x01, 0x00, noSubAddress);
    }
    if (result == 0)
    {
        result = OrvelTwinCanSetIrq(pBoard, 0x0001, 1, 0, 0x0001, 1, 0);
    }
    return result;
}

static int_t exchange(OrvelCanCtrl_t* pFrom, OrvelCanCtrl_t* pTo, uint32_t identifier)
{
    OrvelCanMsg_t message = {0};
    message.identifier = identifier;
    message.length = 2;
    message.data8[0] = 0xCA;
    message.data8[1] = 0xFE;
    OrvelCanMsg_t received = {0};
    int_t result = OrvelCanWrite(pFrom, &message, TIMEOUT_MS);
    if (result == 0)
    {
        result = OrvelCanRead(pTo, &received, TIMEOUT_MS);
    }
    if (result == 0)
    {
        printf("sent %03X, received %03X [%u] %02X %02X\n", (unsigned)identifier,
               (unsigned)received.identifier, (unsigned)received.length, received.data8[0],
               received.data8[1]);
    }
    return result;
}

int main(void)
{
    OrvelTwinCanCtrl_t board = {0};
    int_t result = setUp(&board);
    if (result != 0)
    {
        fprintf(stderr, "setting up the TWIN-CAN-ISO board failed (error %d)\n", result);
        return 1;
    }
    OrvelCanCtrl_t can[2] = {{0}};
    for (int_t i = 0; i < 2 && result == 0; ++i)
    {
        result = OrvelCanConstruct(&can[i]);
        if (result == 0)
        {
            result = OrvelCanOpen(&can[i], i);
        }
    }
    if (result == 0)
    {
        result = exchange(&can[0], &can[1], 0x101);
    }
    if (result == 0)
    {
        result = exchange(&can[1], &can[0], 0x202);
    }
    if (result != 0)
    {
        fprintf(stderr, "passing frames failed (error %d)\n", result);
    }
    for (int_t i = 0; i < 2; ++i)
    {
        (void)OrvelCanDestroy(&can[i]);
    }
    (void)OrvelTwinCanDestroy(&board);
    return result == 0 ? 0 : 1;
}
