#pragma once
// The five blocking jobs of the saved-query store, one per operation that the browser's routes
// and the agent's tools run on the blocking pool. Each takes its own copy of the store handle and
// of its inputs (nothing borrowed from the caller, who may be gone when it runs), calls its store
// operation once and returns the store's result unchanged.
//
//   job                     store operation          used by
//   list_saved_queries_job  query_store_load         GET /api/queries, list_saved_queries
//   save_query_job          query_store_save         POST /api/queries/save
//   delete_query_job        query_store_delete       POST /api/queries/delete
//   record_query_job        query_store_record_run   POST /api/queries/history, run_saved_query
//   find_saved_query_job    query_store_find         run_saved_query
//
// Callers hand a job to the blocking pool (`run_blocking`, server/blocking_pool.h) under its task
// name ("saved-queries", "save-query", "delete-query", "record-query", "find-query"); a job that
// throws or is dropped unrun reaches them as a `TaskFailure`, told apart from the store's errors.

#include <memory>
#include <optional>
#include <string>

#include "visual-cli/saved_queries/store_operations.h"

namespace tarnel::server {

[[nodiscard]] QueryStoreResult<StoreFile> list_saved_queries_job(std::shared_ptr<QueryStore> store);
[[nodiscard]] QueryStoreResult<SavedQuery> save_query_job(std::string name, std::string query,
                                                          std::shared_ptr<QueryStore> store);
[[nodiscard]] QueryStoreResult<bool> delete_query_job(std::string name,
                                                      std::shared_ptr<QueryStore> store);
[[nodiscard]] QueryStoreResult<void> record_query_job(std::string query,
                                                      std::shared_ptr<QueryStore> store);
[[nodiscard]] QueryStoreResult<std::optional<std::string>> find_saved_query_job(
    std::string name, std::shared_ptr<QueryStore> store);

}  // namespace tarnel::server
