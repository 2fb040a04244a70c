/*
 * Holds the one pointer that decides which reader gets the inventory's mail calls.
 */
#include "source/tarvo/neural/inventory/inventoryMail.h"

namespace
{
InventoryMailNone s_no_mail;
InventoryMail* s_mail = nullptr;
} // namespace

InventoryMail& inventory_mail()
{
    return s_mail ? *s_mail : s_no_mail;
}

void Install(InventoryMail* mail)
{
    s_mail = mail;
}
