#include "ktTestWell.h"
#include "Messages.h"

namespace {

struct ProfileDatum {
    const char* name;
    const char* unit;
};

// Injection profile: the share of the injected water that each layer takes
// and its absolute intake. Production profile: liquid and oil rates and the
// water cut of each layer.
const ProfileDatum kInjectorData[] = {{"相对吸水量", "%"}, {"绝对吸水量", "m3/d"}};
const ProfileDatum kProducerData[] = {{"产液量", "t/d"}, {"产油量", "t/d"}, {"含水率", "%"}};

}  // namespace

ktTestWellTimeStep::ktTestWellTimeStep(ktTime time, Type type) : m_Time(time), m_eType(type), m_nProfileDataCount(0) {
    const ProfileDatum* data = type == Injector ? kInjectorData : kProducerData;
    int count = type == Injector ? 2 : 3;
    for (int i = 0; i < count; ++i) {
        m_strProfileDataNames.Add(data[i].name);
        m_strProfileDataUnits.Add(data[i].unit);
    }
    m_nProfileDataCount = count;
}

AUptr<ktTestWell> ktTestWellCollection::Find(const CString& name) const {
    for (const auto& well : *this)
        if (well->GetName() == name) return well;
    return AUptr<ktTestWell>();
}
