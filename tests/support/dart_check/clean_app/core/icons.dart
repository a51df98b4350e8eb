// Owned by Velmora. The icon set is picked in Velmora ("App theme"); switching
// rewrites only this file, so pages never depend on the set.
import 'package:flutter/material.dart';

const appIconSet = 'material';

/// Every icon the app draws. Use these instead of any icon set.
class AppIcons {
  AppIcons._();

  static const IconData home = Icons.home_outlined;
  static const IconData dashboard = Icons.dashboard_outlined;
  static const IconData people = Icons.people_outline;
  static const IconData person = Icons.person_outline;
  static const IconData group = Icons.groups_outlined;
  static const IconData badge = Icons.badge_outlined;
  static const IconData business = Icons.business_outlined;
  static const IconData store = Icons.store_outlined;
  static const IconData storefront = Icons.storefront_outlined;
  static const IconData inventory = Icons.inventory_2_outlined;
  static const IconData category = Icons.category_outlined;
  static const IconData cart = Icons.shopping_cart_outlined;
  static const IconData receipt = Icons.receipt_long_outlined;
  static const IconData payments = Icons.payments_outlined;
  static const IconData money = Icons.attach_money;
  static const IconData account = Icons.account_circle_outlined;
  static const IconData apps = Icons.apps_outlined;
  static const IconData arrowDown = Icons.arrow_downward;
  static const IconData arrowUp = Icons.arrow_upward;
  static const IconData brightnessAuto = Icons.brightness_auto_outlined;
  static const IconData brokenImage = Icons.broken_image_outlined;
  static const IconData check = Icons.check;
  static const IconData checkCircle = Icons.check_circle_outline;
  static const IconData chevronLeft = Icons.chevron_left;
  static const IconData chevronRight = Icons.chevron_right;
  static const IconData circle = Icons.circle_outlined;
  static const IconData close = Icons.close;
  static const IconData darkMode = Icons.dark_mode_outlined;
  static const IconData delete = Icons.delete_outline;
  static const IconData edit = Icons.edit_outlined;
  static const IconData error = Icons.error_outline;
  static const IconData gridView = Icons.grid_view;
  static const IconData inbox = Icons.inbox_outlined;
  static const IconData key = Icons.key_outlined;
  static const IconData lightMode = Icons.light_mode_outlined;
  static const IconData listView = Icons.view_list_outlined;
  static const IconData lock = Icons.lock_outline;
  static const IconData logout = Icons.logout;
  static const IconData manageAccounts = Icons.manage_accounts_outlined;
  static const IconData moreHoriz = Icons.more_horiz;
  static const IconData refresh = Icons.refresh;
  static const IconData search = Icons.search;
  static const IconData sort = Icons.sort;
  static const IconData upload = Icons.upload_outlined;
  static const IconData visibility = Icons.visibility_outlined;
  static const IconData visibilityOff = Icons.visibility_off_outlined;
}
