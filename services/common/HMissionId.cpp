/*
 * Parses a mission id strictly, with 0 as the refusal.
 */
#include "services/common/HMissionId.h"

namespace HMissionId {

int fromName(QStringView name)
{
    if (name.isEmpty() || name.size() > 9 || name.front() == QLatin1Char('0'))
        return 0;
    int id = 0;
    for (const QChar c : name) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        // Nine digits at most, so this cannot overflow an int.
        id = id * 10 + (c.unicode() - '0');
    }
    return isValid(id) ? id : 0;
}

} // namespace HMissionId
