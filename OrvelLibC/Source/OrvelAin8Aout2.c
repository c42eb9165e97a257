/*
 * AIN8-AOUT2 board driver.
 *
 * The board's converters sit on the Pi's SPI bus: the ADC clocks out all eight inputs in
 * one 16-byte frame (two's complement, most significant byte first); the DAC takes
 * 3-byte frames of a control byte and a 16-bit code. Everything else (ranges,
 * oversampling, conversion start, timed sampling, the external port, chip-select
 * decoding, interrupt routing and the calibration entries) is held by the board's
 * management microcontroller and exchanged over I2C as one-shot block transfers on the
 * board-config actions.
 */
#include "OrvelAin8Aout2.h"

#include "OrvelInternal.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#define ORVEL_AIN8_AOUT2_INPUTS          8u
#define ORVEL_AIN8_AOUT2_CALIB_FIRST_DAC 8u  /* entries 8 and 9: outputs A and B */
#define ORVEL_AIN8_AOUT2_CALIB_ENTRIES   10u /* entries 10 to 15 are not this board's */
#define ORVEL_AIN8_AOUT2_DAC_CHAN_MAX    1u
#define ORVEL_AIN8_AOUT2_OS_MAX          6u

/* Default calibration: inputs read volts over +-5 V (10 V over 65536 codes), outputs take
 * volts over 5 V (65535 codes over 5 V). Both spans are exact in single precision. */
#define ORVEL_AIN8_AOUT2_INPUT_SPAN  0.000152587890625f
#define ORVEL_AIN8_AOUT2_OUTPUT_SPAN 13107.0f

/* ADC frame: eight 16-bit inputs. DAC frame: control byte, code high, code low. */
#define ORVEL_AIN8_AOUT2_ADC_FRAME 16u
#define ORVEL_AIN8_AOUT2_DAC_FRAME 3u

/* DAC control bytes: bit 2 selects register B (clear: A), bit 4 updates output A, bit 5
 * output B. Loading both writes register A without an update, then register B with
 * both updates, so the two outputs change together. */
#define ORVEL_AIN8_AOUT2_DAC_LOAD_A      0x10u
#define ORVEL_AIN8_AOUT2_DAC_LOAD_B      0x24u
#define ORVEL_AIN8_AOUT2_DAC_WRITE_A     0x00u
#define ORVEL_AIN8_AOUT2_DAC_LOAD_B_BOTH 0x34u

/* Timed-sampling record: count low, count high, prescaler p, Pi GPIO pin. One count
 * lasts 2 x p microseconds; the count is 16 bits wide. */
#define ORVEL_AIN8_AOUT2_TIMED_SIZE   4u
#define ORVEL_AIN8_AOUT2_TIMED_MIN_US 16u
#define ORVEL_AIN8_AOUT2_TIMED_MAX_US 1048576u
#define ORVEL_AIN8_AOUT2_TIMED_P1_MAX 131070u /* 65535 counts of 2 us */
#define ORVEL_AIN8_AOUT2_TIMED_P2_MAX 262140u /* 65535 counts of 4 us */
#define ORVEL_AIN8_AOUT2_TIMED_P8_MIN 524288u /* 65536 counts of 8 us no longer fit */
#define ORVEL_AIN8_AOUT2_COUNT_MAX    0xFFFFu

/* The Pi lines the board can signal timed sampling on (bit n for GPIO n); 0 is none. */
#define ORVEL_AIN8_AOUT2_TIMED_PINS                                                                \
    ((1u << 0) | (1u << 5) | (1u << 6) | (1u << 12) | (1u << 13) | (1u << 19) | (1u << 20) |       \
     (1u << 21) | (1u << 25))

/* Status byte: bit 0 is set while the ADC converts. */
#define ORVEL_AIN8_AOUT2_STATUS_BUSY 0x01u

/* Width of the conversion-start pulse on a Pi GPIO line. */
#define ORVEL_AIN8_AOUT2_PULSE_US 1u

/* 0 for a constructed record, else 5. */
static int_t orvelAin8Aout2CheckRecord(const OrvelAin8Aout2Ctrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelCheckConstructed(pCtrl->constructedFlg) : EIO;
}

/* As orvelAin8Aout2CheckRecord, and 5 when the record has no board address. */
static int_t orvelAin8Aout2CheckBoard(const OrvelAin8Aout2Ctrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelCheckBoard(pCtrl->constructedFlg, pCtrl->i2cAddress) : EIO;
}

/* Writes `length` bytes (0: the action alone, as a command) to a board action. */
static int_t orvelAin8Aout2WriteAction(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t action,
                                       const uint8_t* pData, uint_t length)
{
    const int_t result = orvelAin8Aout2CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelBoardWriteAction(pCtrl->i2cChannel, pCtrl->i2cAddress, action, pData, length);
}

/* Reads `length` bytes from a board action; *pData is written only by a complete read. */
static int_t orvelAin8Aout2ReadAction(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t action,
                                      uint8_t* pData, uint_t length)
{
    const int_t result = orvelAin8Aout2CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelBoardReadAction(pCtrl->i2cChannel, pCtrl->i2cAddress, action, pData, length);
}

/* Sends one DAC frame: the control byte and the low 16 bits of the code. */
static int_t orvelAin8Aout2DacFrame(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t control,
                                    uint32_t value)
{
    int_t result = orvelAin8Aout2CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    if (pCtrl->pSpiDac == NULL)
    {
        return EIO;
    }
    uint8_t frame[ORVEL_AIN8_AOUT2_DAC_FRAME] = {control};
    orvelPutBe16(&frame[1], (uint16_t)(value & 0xFFFFu));
    return orvelTransferResult(OrvelSpiWriteRead(pCtrl->pSpiDac, frame, frame, sizeof frame),
                               sizeof frame);
}

/* Writes the range byte of action 36 or 37: 1 for the 10 V range, 0 for anything else. */
static int_t orvelAin8Aout2SetRange(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t action,
                                    OrvelBcRange_t range)
{
    const uint8_t value = range == OVBC_RNG_10V ? 1u : 0u;
    return orvelAin8Aout2WriteAction(pCtrl, action, &value, 1);
}

/* Reads the range byte of action 36 or 37: only 1 is the 10 V range. */
static int_t orvelAin8Aout2GetRange(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t action,
                                    OrvelBcRange_t* pRange)
{
    int_t result = orvelAin8Aout2CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    *pRange = OVBC_RNG_5V;
    uint8_t value = 0;
    result = orvelAin8Aout2ReadAction(pCtrl, action, &value, 1);
    if (result == 0 && value == 1)
    {
        *pRange = OVBC_RNG_10V;
    }
    return result;
}

/* Reads a one-byte setting into *pValue, which is 0 unless the read succeeds. */
static int_t orvelAin8Aout2GetByte(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t action,
                                   uint8_t* pValue)
{
    const int_t result = orvelAin8Aout2CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelBoardGetByte(pCtrl->i2cChannel, pCtrl->i2cAddress, action, pValue);
}

int_t OrvelAin8Aout2Construct(OrvelAin8Aout2Ctrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    memset(pCtrl, 0, sizeof *pCtrl);
    pCtrl->i2cChannel = i2cChannel;
    pCtrl->i2cAddress = i2cAddress;

    return orvelBoardConstructed(&pCtrl->constructedFlg, i2cChannel, i2cAddress,
                                 OVBC_TYP_AIN8_AOUT2, OVBC_TYP_AIN8_AOUT2);
}

int_t OrvelAin8Aout2Initialise(OrvelAin8Aout2Ctrl_t* pCtrl, OrvelSpiCtrl_t* pSpiAdc,
                               OrvelSpiCtrl_t* pSpiDac)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    pCtrl->pSpiAdc = pSpiAdc;
    pCtrl->pSpiDac = pSpiDac;
    return orvelAin8Aout2CheckRecord(pCtrl);
}

int_t OrvelAin8Aout2Destroy(OrvelAin8Aout2Ctrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelRecordDestroy(&pCtrl->constructedFlg) : EIO;
}

int_t OrvelAin8Aout2AdcRead(OrvelAin8Aout2Ctrl_t* pCtrl)
{
    int_t result = orvelAin8Aout2CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    if (pCtrl->pSpiAdc == NULL)
    {
        return EIO;
    }
    /* What is sent while the ADC clocks out its results does not matter. */
    uint8_t frame[ORVEL_AIN8_AOUT2_ADC_FRAME];
    memset(frame, 0, sizeof frame);
    result = orvelTransferResult(OrvelSpiWriteRead(pCtrl->pSpiAdc, frame, frame, sizeof frame),
                                 sizeof frame);
    if (result != 0)
    {
        return result;
    }
    for (uint_t input = 0; input < ORVEL_AIN8_AOUT2_INPUTS; ++input)
    {
        pCtrl->readings.rawReading[input] = orvelSignExtend16(orvelGetBe16(&frame[2u * input]));
    }
    return 0;
}

int_t OrvelAin8Aout2AdcToEng(OrvelAin8Aout2Ctrl_t* pCtrl)
{
    int_t result = orvelAin8Aout2CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    if (pCtrl->calibrationsLoadedFlg != 1)
    {
        return EINVAL;
    }
    for (uint_t input = 0; input < ORVEL_AIN8_AOUT2_INPUTS; ++input)
    {
        pCtrl->readings.engReading[input] =
            OrvelAnlIoRaw32ToEng((uint32_t)pCtrl->readings.rawReading[input], 1,
                                 &pCtrl->calibrations.calibration[input]);
    }
    return 0;
}

int_t OrvelAin8Aout2EngToDac(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t dacChannel,
                             double_t engValue, uint32_t* pValue)
{
    int_t result = orvelAin8Aout2CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    if (dacChannel > ORVEL_AIN8_AOUT2_DAC_CHAN_MAX)
    {
        return EINVAL;
    }
    *pValue = orvelDacCodeSaturated(
        (float_t)engValue,
        &pCtrl->calibrations.calibration[ORVEL_AIN8_AOUT2_CALIB_FIRST_DAC + dacChannel]);
    return 0;
}

int_t OrvelAin8Aout2SetDacLoadA(const OrvelAin8Aout2Ctrl_t* pCtrl, uint32_t value)
{
    return orvelAin8Aout2DacFrame(pCtrl, ORVEL_AIN8_AOUT2_DAC_LOAD_A, value);
}

int_t OrvelAin8Aout2SetDacLoadB(const OrvelAin8Aout2Ctrl_t* pCtrl, uint32_t value)
{
    return orvelAin8Aout2DacFrame(pCtrl, ORVEL_AIN8_AOUT2_DAC_LOAD_B, value);
}

int_t OrvelAin8Aout2SetDacLoadAB(const OrvelAin8Aout2Ctrl_t* pCtrl, uint32_t valueA,
                                 uint32_t valueB)
{
    int_t result = orvelAin8Aout2DacFrame(pCtrl, ORVEL_AIN8_AOUT2_DAC_WRITE_A, valueA);
    if (result != 0)
    {
        return result;
    }
    return orvelAin8Aout2DacFrame(pCtrl, ORVEL_AIN8_AOUT2_DAC_LOAD_B_BOTH, valueB);
}

int_t OrvelAin8Aout2SetAdcRange(const OrvelAin8Aout2Ctrl_t* pCtrl, OrvelBcRange_t range)
{
    return orvelAin8Aout2SetRange(pCtrl, OVBC_ACT_AIN8_AOUT2_ADC10V, range);
}

int_t OrvelAin8Aout2GetAdcRange(const OrvelAin8Aout2Ctrl_t* pCtrl, OrvelBcRange_t* pRange)
{
    return orvelAin8Aout2GetRange(pCtrl, OVBC_ACT_AIN8_AOUT2_ADC10V, pRange);
}

int_t OrvelAin8Aout2SetDacRange(const OrvelAin8Aout2Ctrl_t* pCtrl, OrvelBcRange_t range)
{
    return orvelAin8Aout2SetRange(pCtrl, OVBC_ACT_AIN8_AOUT2_DAC10V, range);
}

int_t OrvelAin8Aout2GetDacRange(const OrvelAin8Aout2Ctrl_t* pCtrl, OrvelBcRange_t* pRange)
{
    return orvelAin8Aout2GetRange(pCtrl, OVBC_ACT_AIN8_AOUT2_DAC10V, pRange);
}

int_t OrvelAin8Aout2SetAdcOsBits(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t osValue)
{
    int_t result = orvelAin8Aout2CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* Oversampling runs from 0 (none) to 6 (64 samples per result). */
    if (osValue > ORVEL_AIN8_AOUT2_OS_MAX)
    {
        return EINVAL;
    }
    return orvelAin8Aout2WriteAction(pCtrl, OVBC_ACT_AIN8_AOUT2_OS, &osValue, 1);
}

int_t OrvelAin8Aout2GetAdcOsBits(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t* pOsValue)
{
    return orvelAin8Aout2GetByte(pCtrl, OVBC_ACT_AIN8_AOUT2_OS, pOsValue);
}

int_t OrvelAin8Aout2SetAdcConvstSource(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t srcValue)
{
    return orvelAin8Aout2WriteAction(pCtrl, OVBC_ACT_AIN8_AOUT2_CONV, &srcValue, 1);
}

int_t OrvelAin8Aout2GetAdcConvstSource(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t* pSrcValue)
{
    return orvelAin8Aout2GetByte(pCtrl, OVBC_ACT_AIN8_AOUT2_CONV, pSrcValue);
}

int_t OrvelAin8Aout2SetExtPort(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t extPort)
{
    return orvelAin8Aout2WriteAction(pCtrl, OVBC_ACT_AIN8_AOUT2_EXTP, &extPort, 1);
}

int_t OrvelAin8Aout2GetExtPort(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t* pExtPort)
{
    return orvelAin8Aout2GetByte(pCtrl, OVBC_ACT_AIN8_AOUT2_EXTP, pExtPort);
}

int_t OrvelAin8Aout2SetAdcRunStop(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t runFlg)
{
    return orvelAin8Aout2WriteAction(pCtrl, OVBC_ACT_AIN8_AOUT2_RUN, &runFlg, 1);
}

int_t OrvelAin8Aout2GetAdcReady(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t* pReady)
{
    int_t result = orvelAin8Aout2CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    *pReady = 0;
    uint8_t status = 0;
    result = orvelAin8Aout2ReadAction(pCtrl, OVBC_ACT_AIN8_AOUT2_STATUS, &status, 1);
    if (result == 0 && (status & ORVEL_AIN8_AOUT2_STATUS_BUSY) == 0)
    {
        *pReady = 1;
    }
    return result;
}

int_t OrvelAin8Aout2SetTimedAdc(const OrvelAin8Aout2Ctrl_t* pCtrl, uint32_t timeBetweenUs,
                                OrvelGpioPin_t gpioPin)
{
    int_t result = orvelAin8Aout2CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    if ((uint_t)gpioPin > ORVEL_GPIO_PIN_27 || timeBetweenUs < ORVEL_AIN8_AOUT2_TIMED_MIN_US ||
        timeBetweenUs > ORVEL_AIN8_AOUT2_TIMED_MAX_US ||
        ((ORVEL_AIN8_AOUT2_TIMED_PINS >> (uint_t)gpioPin) & 1u) == 0)
    {
        return EINVAL;
    }
    /* The smallest prescaler whose 16-bit count reaches the interval, for the finest
     * period; the remainder of a count is dropped. */
    uint32_t prescaler = 8;
    if (timeBetweenUs <= ORVEL_AIN8_AOUT2_TIMED_P1_MAX)
    {
        prescaler = 1;
    }
    else if (timeBetweenUs <= ORVEL_AIN8_AOUT2_TIMED_P2_MAX)
    {
        prescaler = 2;
    }
    else if (timeBetweenUs < ORVEL_AIN8_AOUT2_TIMED_P8_MIN)
    {
        prescaler = 4;
    }
    uint32_t count = timeBetweenUs / (2u * prescaler);
    /* 1048576 us would be 65536 counts of 16 us, which the field carries as 0 (no period
     * at all): the longest period the board can run, 1048560 us, is set instead. */
    if (count > ORVEL_AIN8_AOUT2_COUNT_MAX)
    {
        count = ORVEL_AIN8_AOUT2_COUNT_MAX;
    }
    uint8_t record[ORVEL_AIN8_AOUT2_TIMED_SIZE];
    orvelPutLe16(&record[0], (uint16_t)count);
    record[2] = (uint8_t)prescaler;
    record[3] = (uint8_t)gpioPin;
    return orvelAin8Aout2WriteAction(pCtrl, OVBC_ACT_AIN8_AOUT2_TIMED, record, sizeof record);
}

int_t OrvelAin8Aout2GetTimedAdc(const OrvelAin8Aout2Ctrl_t* pCtrl, uint32_t* pTimeBetweenUs,
                                OrvelGpioPin_t* pGpioPin)
{
    uint8_t record[ORVEL_AIN8_AOUT2_TIMED_SIZE];
    int_t result =
        orvelAin8Aout2ReadAction(pCtrl, OVBC_ACT_AIN8_AOUT2_TIMED, record, sizeof record);
    if (result != 0)
    {
        return result;
    }
    if (pGpioPin != NULL)
    {
        *pGpioPin = (OrvelGpioPin_t)record[3];
    }
    if (pTimeBetweenUs != NULL)
    {
        *pTimeBetweenUs = (uint32_t)orvelGetLe16(&record[0]) * ((uint32_t)record[2] * 2u);
    }
    return 0;
}

int_t OrvelAin8Aout2SetSamplingMode(const OrvelAin8Aout2Ctrl_t* pCtrl, OrvelAdcStartAction_t action,
                                    const OrvelGpioCtrl_t* pGpioCtrl, OrvelGpioPin_t gpioPin)
{
    int_t result = orvelAin8Aout2CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    switch (action)
    {
    case OVAD_ADC_START:
        return OrvelAin8Aout2SetAdcRunStop(pCtrl, 1);
    case OVAD_ADC_STOP:
        return OrvelAin8Aout2SetAdcRunStop(pCtrl, 0);
    case OVAD_ADC_START_GPIO:
        if ((uint_t)gpioPin > ORVEL_GPIO_PIN_27 || pGpioCtrl == NULL)
        {
            return EINVAL;
        }
        /* The ADC starts converting on the rising edge of its conversion-start line; the
         * pin must already be an output. */
        result = OrvelGpioSetPinValue(pGpioCtrl, gpioPin, 0);
        if (result != 0)
        {
            return result;
        }
        (void)usleep(ORVEL_AIN8_AOUT2_PULSE_US);
        return OrvelGpioSetPinValue(pGpioCtrl, gpioPin, 1);
    default:
        /* Continuous conversion is not a mode of this board. */
        return EINVAL;
    }
}

int_t OrvelAin8Aout2SaveSettings(const OrvelAin8Aout2Ctrl_t* pCtrl)
{
    return orvelAin8Aout2WriteAction(pCtrl, OVBC_ACT_AIN8_AOUT2_SAVE, NULL, 0);
}

int_t OrvelAin8Aout2SetCeDecode(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t usedAdcMask,
                                uint8_t polAdcMask, uint8_t usedDacMask, uint8_t polDacMask,
                                const uint8_t* pAdrIds)
{
    const int_t result = orvelAin8Aout2CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* The ADC is selected through CE0, the DAC through CE1. */
    return orvelBoardSetCeDecode2(pCtrl->i2cChannel, pCtrl->i2cAddress, usedAdcMask, polAdcMask,
                                  usedDacMask, polDacMask, pAdrIds);
}

int_t OrvelAin8Aout2SetIrq(const OrvelAin8Aout2Ctrl_t* pCtrl, uint16_t usedMask,
                           bool_t activeLowFlg, bool_t openDrainFlg)
{
    const int_t result = orvelAin8Aout2CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* The board has one interrupt output, IRQ0. */
    const orvelBoardIrqOutput_t irq0 = {usedMask, activeLowFlg, openDrainFlg};
    return orvelBoardSetIrqs(pCtrl->i2cChannel, pCtrl->i2cAddress, &irq0, NULL);
}

int_t OrvelAin8Aout2GetCalibrations(OrvelAin8Aout2Ctrl_t* pCtrl)
{
    const int_t result = orvelAin8Aout2CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibLoad(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                          ORVEL_AIN8_AOUT2_CALIB_ENTRIES, &pCtrl->calibrationsLoadedFlg);
}

int_t OrvelAin8Aout2SetCalibration(OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t calibNumber,
                                   float_t zeroValue, float_t spanValue)
{
    const int_t result = orvelAin8Aout2CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibSet(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                         ORVEL_AIN8_AOUT2_CALIB_ENTRIES, calibNumber, zeroValue, spanValue);
}

int_t OrvelAin8Aout2DefaultCalibration(OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t calibNumber)
{
    const int_t result = orvelAin8Aout2CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibDefault(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                             ORVEL_AIN8_AOUT2_CALIB_ENTRIES, calibNumber,
                             OrvelAin8Aout2GetDefaultCalibration, &pCtrl->calibrationsLoadedFlg);
}

int_t OrvelAin8Aout2DefaultCalibrations(OrvelAin8Aout2Ctrl_t* pCtrl)
{
    const int_t result = orvelAin8Aout2CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibDefaultAll(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                                ORVEL_AIN8_AOUT2_CALIB_ENTRIES, OrvelAin8Aout2GetDefaultCalibration,
                                &pCtrl->calibrationsLoadedFlg);
}

void OrvelAin8Aout2GetDefaultCalibration(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration)
{
    pCalibration->setFlg = 0;
    pCalibration->zero = 0.0f;
    pCalibration->span = calibNumber < ORVEL_AIN8_AOUT2_INPUTS ? ORVEL_AIN8_AOUT2_INPUT_SPAN
                                                               : ORVEL_AIN8_AOUT2_OUTPUT_SPAN;
}
