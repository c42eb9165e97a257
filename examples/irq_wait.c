/*
 * Wait for a board's interrupt through a handler: an AIN8-AOUT2 board at I2C address
 * 0x20 on adapter 1 raises its conversion-ready line (GPIO 24 here) when a result is
 * ready. The GPIO edge-interrupt dispatcher calls onReady() on a thread of its own after
 * each rising edge; main() starts a conversion and sleeps until the handler says so.
 *
 *     irq_wait [GPIO]
 */
#include "OrvelAin8Aout2.h"
#include "OrvelGpio.h"
#include "OrvelInfo.h"
#include "OrvelIsr.h"

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#define I2C_CHANNEL 1
#define ADDRESS     0x20
#define READY_GPIO  24
#define TIMEOUT_MS  500 /* the handler is also called, with state 2, after 500 ms without an edge  \
                         */
#define MAX_TIMEOUTS 4  /* give up on a conversion after two seconds */
#define CONVERSIONS  3

/* What the handler tells main(), under its own lock: the handler runs on another thread. */
typedef struct
{
    pthread_mutex_t lock;
    pthread_cond_t changed;
    int edges;
    int timeouts;
} ReadyLine;

/* Called by the dispatcher with the pin's entry (pArg is the ReadyLine) and the state:
 * 1 or 0 for the level after an edge, 2 when the time-out passed without one. */
static void onReady(OrvelIsrGpio_t* pEntry, int_t state)
{
    ReadyLine* pLine = pEntry->pArg;
    pthread_mutex_lock(&pLine->lock);
    if (state == 2)
    {
        ++pLine->timeouts;
    }
    else
    {
        ++pLine->edges;
    }
    pthread_cond_signal(&pLine->changed);
    pthread_mutex_unlock(&pLine->lock);
}

/* Starts one conversion and waits for the ready line's next edge. Returns 0 once it came,
 * 62 (ETIME) when it did not, or the board's error. */
static int_t convertAndWait(const OrvelAin8Aout2Ctrl_t* pBoard, ReadyLine* pLine)
{
    pthread_mutex_lock(&pLine->lock);
    const int edges = pLine->edges;
    pLine->timeouts = 0;
    pthread_mutex_unlock(&pLine->lock);

    int_t result = OrvelAin8Aout2SetSamplingMode(pBoard, OVAD_ADC_START, NULL, 0);
    if (result != 0)
    {
        return result;
    }
    pthread_mutex_lock(&pLine->lock);
    while (pLine->edges == edges && pLine->timeouts < MAX_TIMEOUTS)
    {
        pthread_cond_wait(&pLine->changed, &pLine->lock);
    }
    result = pLine->edges != edges ? 0 : 62;
    pthread_mutex_unlock(&pLine->lock);
    return result;
}

static int_t waitForConversions(OrvelIsrGpioCtrl_t* pIsr, OrvelGpioCtrl_t* pGpio, int_t gpio)
{
    OrvelAin8Aout2Ctrl_t board = {0};
    int_t result = OrvelAin8Aout2Construct(&board, I2C_CHANNEL, ADDRESS);
    if (result != 0)
    {
        fprintf(stderr, "no AIN8-AOUT2 board at 0x%02x (error %d)\n", ADDRESS, result);
        return result;
    }
    ReadyLine line = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 0, 0};
    /* The handler is handed over as a plain address. */
    result = OrvelIsrGpioSetHandler(pIsr, pGpio, gpio, ORVEL_ISR_RISE, TIMEOUT_MS,
                                    (const void*)(uintptr_t)onReady, &line);
    if (result != 0)
    {
        fprintf(stderr, "cannot watch GPIO %d (error %d)\n", gpio, result);
        return result;
    }
    printf("waiting for the ready line of the board at 0x%02x on GPIO %d\n", ADDRESS, gpio);
    for (int conversion = 1; conversion <= CONVERSIONS && result == 0; ++conversion)
    {
        result = convertAndWait(&board, &line);
        uint8_t ready = 0;
        if (result == 0 && (result = OrvelAin8Aout2GetAdcReady(&board, &ready)) == 0)
        {
            printf("conversion %d: interrupt received, the board reports its result %s\n",
                   conversion, ready == 1 ? "ready" : "not ready");
        }
    }
    if (result != 0)
    {
        fprintf(stderr, "no interrupt from the board (error %d)\n", result);
    }
    /* Removing the handler stops its thread before `line` goes out of scope. */
    (void)OrvelIsrGpioSetHandler(pIsr, pGpio, gpio, ORVEL_ISR_NONE, 0, NULL, NULL);
    (void)OrvelAin8Aout2Destroy(&board);
    return result;
}

int main(int argc, char** argv)
{
    const int_t gpio = argc > 1 ? atoi(argv[1]) : READY_GPIO;
    OrvelInfo_t info = {0};
    (void)OrvelInfoRead(&info); /* an unknown Pi is taken as model 0 */
    OrvelGpioCtrl_t gpioCtrl = {0};
    int_t result = OrvelGpioConstruct(&gpioCtrl, NULL, info.model);
    if (result != 0)
    {
        fprintf(stderr, "cannot map the GPIO registers (error %d)\n", result);
        return 1;
    }
    OrvelIsrGpioCtrl_t isr = {0};
    (void)OrvelIsrGpioConstruct(&isr);
    result = waitForConversions(&isr, &gpioCtrl, gpio);
    (void)OrvelIsrGpioDestroy(&isr);
    (void)OrvelGpioDestroy(&gpioCtrl);
    return result == 0 ? 0 : 1;
}
