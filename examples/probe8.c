/*
 * Read the eight temperature inputs of a PROBE8 board in degrees Celsius, with the C
 * library. The board sits at I2C address 0x21 on adapter 1, its two converters on SPI bus
 * 1, chip selects 0 (inputs 0 to 3) and 1 (inputs 4 to 7). kInputs says what is wired to
 * each input.
 */
#define _DEFAULT_SOURCE /* usleep */

#include "OrvelProbe48.h"
#include "OrvelSpi.h"

#include <stdio.h>
#include <unistd.h>

#define I2C_CHANNEL    1
#define ADDRESS        0x21
#define LO_CHIP_SELECT 0
#define HI_CHIP_SELECT 1
#define SPI_SPEED_HZ   10000000
#define INPUTS         8
/* With the 1 ms sleep after each unfinished round, 5000 rounds wait at least five seconds before
   giving up. */
#define READ_POLLS     5000

/* What each input carries. */
static const struct
{
    /* Also selects the printed unit, ohm for an RTD and mV otherwise, and whether a temperature is
       printed at all. */
    OrvelAnlIpSensorType_t sensor;
    /* Set only for thermocouples; the RTD and raw entries use OVCVT_TC_TYPE_NONE. */
    OrvelCvtTcType_t type;
    const char* name;
} kInputs[INPUTS] = {
    {OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_K, "thermocouple K"},
    {OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_J, "thermocouple J"},
    {OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE, "RTD (Pt100)"},
    {OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_T, "thermocouple T"},
    {OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_K, "thermocouple K"},
    {OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE, "RTD (Pt100)"},
    {OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_N, "thermocouple N"},
    {OVANL_IPS_RAW, OVCVT_TC_TYPE_NONE, "raw voltage"},
};

/* Converts until every input has a reading, taking each converter's results as they come
 * (each converter converts its four inputs in turn). */
static int_t readEveryInput(OrvelProbe48Ctrl_t* pBoard)
{
    /* A raw reading of 0 stands for "not read yet". That relies on main() zeroing the board
       structure, and it means that an input whose code is exactly 0 counts as still missing. */
    for (int poll = 0; poll < READ_POLLS; ++poll)
    {
        /* Both converters are asked in every round, and one without a result is passed over, so
           neither holds up the other. */
        for (int adc = 0; adc < OV_PROBE_48_ADC_MAX; ++adc)
        {
            uint8_t ready = 0;
            int_t result = OrvelProbe48IsReady(pBoard, (OrvelProbe48Adc_t)adc, &ready);
            if (result == 0 && ready == 1)
            {
                result = OrvelProbe48AdcRead(pBoard, (OrvelProbe48Adc_t)adc);
            }
            /* Catches a failure of the ready query as well as of the read; either one ends the
               wait at once. */
            if (result != 0)
            {
                return result;
            }
        }
        int filled = 0;
        for (int input = 0; input < INPUTS; ++input)
        {
            /* The comparison yields 1 or 0, so this counts the inputs that have a reading. With
               inputs 0 to 3 read and 4 to 7 still at zero, filled is 4 and polling goes on. */
            filled += pBoard->readings.rawReading[input] != 0;
        }
        if (filled == INPUTS)
        {
            return 0;
        }
        usleep(1000);
    }
    return 62; /* ETIME */
}

/* Applies the kInputs table, then selects, configures and starts the inputs. Continuous sampling
   comes last, so conversions start with the types and filter settings already in place.
   readEveryInput() depends on this having succeeded. */
static int_t setUp(OrvelProbe48Ctrl_t* pBoard)
{
    int_t result = 0;
    /* The result test in the loop condition stops at the first input that is refused. The later
       steps are then skipped and that error is returned. */
    for (uint8_t input = 0; input < INPUTS && result == 0; ++input)
    {
        result =
            OrvelProbe48SetInputType(pBoard, input, kInputs[input].sensor, kInputs[input].type, 1);
    }
    /* Every input; gain 1, 50 Hz output rate with 50/60 Hz rejection, sinc4. */
    if (result == 0)
    {
        result = OrvelProbe48SelectInputs(pBoard, 0xFF);
    }
    if (result == 0)
    {
        result = OrvelProbe48SetConfigurationBoard(pBoard, 1, 96, 0, 0, 1, 0);
    }
    if (result == 0)
    {
        result = OrvelProbe48SetSamplingModeBoard(pBoard, OVAD_ADC_CONTINUOUS);
    }
    return result;
}

/* Takes the board from construction to printed temperatures and returns the first error met.
   Cleanup is left to main(), which owns the structures on every path. */
static int_t run(OrvelProbe48Ctrl_t* pBoard, OrvelSpiCtrl_t* pLo, OrvelSpiCtrl_t* pHi)
{
    int_t result = OrvelProbe48Construct(pBoard, I2C_CHANNEL, ADDRESS);
    if (result != 0)
    {
        fprintf(stderr, "no PROBE8 board at 0x%02x (error %d)\n", ADDRESS, result);
        return result;
    }
    double_t coldJunction = 0.0;
    /* Each step needs the ones before it: open SPI controls for the two converters, calibrations,
       input setup, then a reading of every input. A thermocouple's voltage reflects only the
       temperature difference to its cold junction, so that temperature is fetched before the
       conversion to degrees. Raw codes are turned into engineering values first and into degrees
       last. */
    if ((result = OrvelSpiConstruct(pLo, ORVEL_SPI_BUS_1, 1, NULL)) != 0 ||
        (result = OrvelSpiConstruct(pHi, ORVEL_SPI_BUS_1, 1, NULL)) != 0 ||
        (result = OrvelSpiOpen(pLo, LO_CHIP_SELECT, SPI_SPEED_HZ, 0)) != 0 ||
        (result = OrvelSpiOpen(pHi, HI_CHIP_SELECT, SPI_SPEED_HZ, 0)) != 0 ||
        (result = OrvelProbe48Initialise(pBoard, pLo, OV_PROBE_48_ADC_LO)) != 0 ||
        (result = OrvelProbe48Initialise(pBoard, pHi, OV_PROBE_48_ADC_HI)) != 0 ||
        (result = OrvelProbe48CalibrateBoard(pBoard)) != 0 ||
        (result = OrvelProbe48GetCalibrations(pBoard)) != 0 || (result = setUp(pBoard)) != 0 ||
        (result = readEveryInput(pBoard)) != 0 ||
        (result = OrvelProbe48GetCjTemperature(pBoard, &coldJunction)) != 0 ||
        (result = OrvelProbe48AdcToEng(pBoard)) != 0 ||
        (result = OrvelProbe48EngToDeg(pBoard)) != 0)
    {
        fprintf(stderr, "reading the inputs failed (error %d)\n", result);
        return result;
    }
    printf("cold junction at %.2f degC\n", coldJunction);
    printf("input  sensor              code      value        degC\n");
    for (int input = 0; input < INPUTS; ++input)
    {
        const OrvelProbe48Readings_t* pReadings = &pBoard->readings;
        printf("%5d  %-16s %8d  %9.4f %-3s", input, kInputs[input].name,
               pReadings->rawReading[input], pReadings->engReading[input],
               kInputs[input].sensor == OVANL_IPS_RTD ? "ohm" : "mV");
        /* The raw voltage input has no sensor behind it to give a temperature, so its row ends
           after the mV value. */
        if (kInputs[input].sensor != OVANL_IPS_RAW)
        {
            printf(" %8.2f", pReadings->degReading[input]);
        }
        printf("\n");
    }
    return 0;
}

int main(void)
{
    /* The zeroes also serve as the "not read yet" marks that readEveryInput() looks for. */
    OrvelProbe48Ctrl_t board = {0};
    OrvelSpiCtrl_t lo = {0};
    OrvelSpiCtrl_t hi = {0};
    int_t result = run(&board, &lo, &hi);
    (void)OrvelSpiDestroy(&hi);
    (void)OrvelSpiDestroy(&lo);
    (void)OrvelProbe48Destroy(&board);
    /* Library error codes are reduced to exit status 0 or 1; the code itself appears only in the
       message on stderr. */
    return result == 0 ? 0 : 1;
}
