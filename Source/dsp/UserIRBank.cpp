#include "UserIRBank.h"

namespace AmpCore
{
UserIRBank::UserIRBank() : list (std::make_shared<const List>()) {}

UserIRBank::ListPtr UserIRBank::get() const
{
    return std::atomic_load_explicit (&list, std::memory_order_acquire);
}

void UserIRBank::store (List&& irs)
{
    // One allocation for the list and its count; the old list dies outside any lock.
    ListPtr fresh = std::make_shared<const List> (std::move (irs));
    std::atomic_store_explicit (&list, std::move (fresh), std::memory_order_release);
    generation.fetch_add (1, std::memory_order_acq_rel);
}

void storeUserIRBank (UserIRBank& bank, std::vector<UserIRBank::IR>&& irs)
{
    bank.store (std::move (irs));
}
} // namespace AmpCore
