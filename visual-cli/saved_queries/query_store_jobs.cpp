/*
 * Forwards each job to one store operation; the by-value parameters keep the handle and strings
 * alive until that call returns.
 */
#include "visual-cli/saved_queries/query_store_jobs.h"

namespace tarnel::server {

QueryStoreResult<StoreFile> list_saved_queries_job(std::shared_ptr<QueryStore> store) {
  // The handle must not be null: it is dereferenced untested, here and in the other four jobs.
  return query_store_load(*store);
}

QueryStoreResult<SavedQuery> save_query_job(std::string name, std::string query,
                                            std::shared_ptr<QueryStore> store) {
  return query_store_save(*store, name, query);
}

QueryStoreResult<bool> delete_query_job(std::string name, std::shared_ptr<QueryStore> store) {
  return query_store_delete(*store, name);
}

QueryStoreResult<void> record_query_job(std::string query, std::shared_ptr<QueryStore> store) {
  return query_store_record_run(*store, query);
}

QueryStoreResult<std::optional<std::string>> find_saved_query_job(
    std::string name, std::shared_ptr<QueryStore> store) {
  return query_store_find(*store, name);
}

}  // namespace tarnel::server
