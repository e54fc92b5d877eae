/*
 * Allocated once and never deleted, so it survives every receiver.
 */
#include "app/SkinObserver.h"

CSkinNotifier& GetSkinNotifier()
{
    static CSkinNotifier* const notifier = new CSkinNotifier;
    return *notifier;
}
