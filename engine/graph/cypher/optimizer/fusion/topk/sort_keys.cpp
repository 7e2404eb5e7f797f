/*
 * Builds one FusedSortKey for each ORDER BY item, in the written order, by comparing key text with
 * the RETURN items' column text. Both lists are only read, so callers can resolve the keys first
 * and move the RETURN afterwards.
 */
#include "engine/graph/cypher/optimizer/fusion/topk/sort_keys.h"

#include "engine/graph/cypher/optimizer/fusion/fusion_keys.h"

namespace tarnel::engine::cypher {

std::optional<std::vector<FusedSortKey>> resolve_sort_keys(
    const std::vector<OrderItem>& order_items, const std::vector<ReturnItem>& return_items) {
  NameSet aliases;
  for (const ReturnItem& item : return_items) {
    if (item.alias) aliases.insert(*item.alias);
  }
  std::vector<FusedSortKey> keys;
  keys.reserve(order_items.size());
  for (const OrderItem& order : order_items) {
    const std::string text = fusion_key_text(order.expression);
    FusedSortKey key;
    key.expression = order.expression;
    // The first item with equal text wins if several share it.
    for (std::size_t i = 0; i < return_items.size(); ++i) {
      if (return_item_column_text(return_items[i]) == text) {
        key.expression = return_items[i].expression;
        key.return_item = i;
        break;
      }
    }
    // Tested after the substitution: with n.age AS a, the key a becomes n.age and passes, while a
    // + 1 still reads a and refuses the list.
    if (expression_uses_names(key.expression, aliases)) return std::nullopt;
    key.ascending = order.ascending;
    key.nulls =
        order.nulls ? *order.nulls : (order.ascending ? NullsOrder::Last : NullsOrder::First);
    keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace tarnel::engine::cypher
