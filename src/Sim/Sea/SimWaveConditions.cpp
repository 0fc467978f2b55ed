/*
 * Accepts sea settings when the current and water temperature are finite, and the fields of the
 * chosen mode too; a NaN in a disabled manual train does not reject them.
 */
#include "Sim/Sea/SimWaveConditions.h"

#include "foundation/core/ArgumentChecks.h"

bool SimWaveSettingsFinite(const SWaveSettings& s) noexcept {
    if (!AllFinite({s.currentDirection, s.currentSpeed, s.waterTemperature}))
        return false;
    if (s.mode == 1)
        return AllFinite({s.spread, s.windFactor[0], s.windFactor[1], s.steepness[0], s.steepness[1]});
    if (s.mode == 2) {
        for (const SWaveTrainSetting& train : s.manual)
            if (train.enabled && !AllFinite({train.height, train.length, train.direction}))
                return false;
    }
    return true;
}
