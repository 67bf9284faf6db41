#pragma once
#include "platform/FolderItem.h"

/// The birthday greeting.
namespace UserModule {
/// Greets the user when today's month and day are the birthday on the user's own card in the
/// address book and the card has a first name. A missing card, birthday or first name ends it
/// quietly; a failure to read the address book passes to the caller.
void BirthdayCheck();

/// Where the user's own card is kept: "me.vcf" in the support folder. The support folder's
/// failures pass to the caller.
FolderItemRef OwnCardFile();
}  // namespace UserModule
