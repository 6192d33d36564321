/*
 * Declares a blocking millisecond sleep that handled signals do not shorten.
 */
#pragma once
#include <cstdint>
void SleepMilliseconds(uint32_t ms);
