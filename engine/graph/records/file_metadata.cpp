// g++ 12 reports the destruction of a failed map decode inside a field reader as freeing a stack
// object (-Wfree-nonheap-object, a known false positive of its middle end); nothing is freed that
// was not allocated.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

#include "engine/graph/records/file_metadata.h"

namespace tarnel::engine::records {

// The field table is a function-local static: it is built on the first call, initialised once even
// if several threads arrive together, and later calls return the same object. The other tables
// here work the same way.
const json::Record<PortableColumnSection>& json_record(json::Tag<PortableColumnSection>) {
  using P = PortableColumnSection;
  // All four fields are required even though FileMetadata defaults column_sections. Metadata
  // without that key gets an empty list, while a listed section that lacks row_count fails the
  // whole metadata record.
  static const auto record = json::Record<P>("PortableColumnSection")
                                 .required("type_name", &P::type_name)
                                 .required("compressed_size", &P::compressed_size)
                                 .required("row_count", &P::row_count)
                                 .required("columns", &P::columns);
  return record;
}

const json::Record<CdcHandoff>& json_record(json::Tag<CdcHandoff>) {
  // The zero initialisers in the struct do not make these fields optional: an object with epoch
  // but no last_seq is an error, not a handoff at sequence 0. Having no handoff at all is
  // expressed one level up, by the optional cdc_handoff.
  static const auto record = json::Record<CdcHandoff>("CdcHandoff")
                                 .required("epoch", &CdcHandoff::epoch)
                                 .required("last_seq", &CdcHandoff::last_seq);
  return record;
}

const json::Record<ConnectivityTriple>& json_record(json::Tag<ConnectivityTriple>) {
  using C = ConnectivityTriple;
  // In the array form only position tells the three texts apart: ["A", "R", "B", 3] reads as src
  // A, conn R, tgt B, count 3. Swapping two of these calls would still decode, with the values
  // exchanged.
  static const auto record = json::Record<C>("ConnectivityTriple")
                                 .required("src", &C::src)
                                 .required("conn", &C::conn)
                                 .required("tgt", &C::tgt)
                                 .required("count", &C::count);
  return record;
}

const json::Enum<PropertyTypeCode>& json_enum(json::Tag<PropertyTypeCode>) {
  using P = PropertyTypeCode;
  // These texts are the innermost values of both property-type constraint maps in FileMetadata.
  // One unknown spelling there is an error that ends the reading of the whole metadata record.
  static const json::Enum<P> e({{"Boolean", P::Boolean},
                                {"String", P::String},
                                {"Integer", P::Integer},
                                {"Float", P::Float},
                                {"Date", P::Date},
                                {"LocalDateTime", P::LocalDateTime},
                                {"Duration", P::Duration},
                                {"Point", P::Point}});
  return e;
}

const json::Record<FileMetadata>& json_record(json::Tag<FileMetadata>) {
  using F = FileMetadata;
  // No default is passed here: a field left out keeps its initialiser from FileMetadata, so
  // auto_vacuum_threshold becomes 0.3 and not an absent value. For edge_type_counts and
  // type_connectivity, left out means absent, which a reader can tell from a container that is
  // present but empty. Array positions follow call order: ["x", 7] sets storage_mode and
  // core_data_version and defaults the rest. A field inserted in the middle would shift all later
  // ones in stored arrays.
  static const auto record =
      json::Record<F>("FileMetadata")
          .defaulted("storage_mode", &F::storage_mode)
          .defaulted("core_data_version", &F::core_data_version)
          .defaulted("timeseries_data_version", &F::timeseries_data_version)
          .defaulted("topology_compressed_size", &F::topology_compressed_size)
          .defaulted("embeddings_compressed_size", &F::embeddings_compressed_size)
          .defaulted("timeseries_compressed_size", &F::timeseries_compressed_size)
          .defaulted("secondary_labels_compressed_size", &F::secondary_labels_compressed_size)
          .defaulted("vector_index_compressed_size", &F::vector_index_compressed_size)
          .defaulted("text_index_compressed_size", &F::text_index_compressed_size)
          .defaulted("column_sections", &F::column_sections)
          .defaulted("section_digests", &F::section_digests)
          .defaulted("schema_definition", &F::schema_definition)
          .defaulted("property_index_keys", &F::property_index_keys)
          .defaulted("range_index_keys", &F::range_index_keys)
          .defaulted("composite_index_keys", &F::composite_index_keys)
          .defaulted("unique_constraint_keys", &F::unique_constraint_keys)
          .defaulted("constraint_names", &F::constraint_names)
          .defaulted("ddl_unique_constraints", &F::ddl_unique_constraints)
          .defaulted("ddl_not_null_constraints", &F::ddl_not_null_constraints)
          .defaulted("rel_ddl_not_null_constraints", &F::rel_ddl_not_null_constraints)
          .defaulted("ddl_property_type_constraints", &F::ddl_property_type_constraints)
          .defaulted("rel_ddl_property_type_constraints", &F::rel_ddl_property_type_constraints)
          .defaulted("node_type_metadata", &F::node_type_metadata)
          .defaulted("connection_type_metadata", &F::connection_type_metadata)
          .defaulted("id_field_aliases", &F::id_field_aliases)
          .defaulted("title_field_aliases", &F::title_field_aliases)
          .defaulted("parent_types", &F::parent_types)
          .defaulted("graph_instructions", &F::graph_instructions)
          .defaulted("spatial_configs", &F::spatial_configs)
          .defaulted("temporal_node_configs", &F::temporal_node_configs)
          .defaulted("temporal_edge_configs", &F::temporal_edge_configs)
          .defaulted("timeseries_configs", &F::timeseries_configs)
          .defaulted("auto_vacuum_threshold", &F::auto_vacuum_threshold)
          .defaulted("ontology", &F::ontology)
          .defaulted("property_shapes", &F::property_shapes)
          .defaulted("managed_labels", &F::managed_labels)
          .defaulted("table_property_meta", &F::table_property_meta)
          .defaulted("user_schema_version", &F::user_schema_version)
          .defaulted("checkpoint_lsn", &F::checkpoint_lsn)
          .defaulted("cdc_handoff", &F::cdc_handoff)
          .defaulted("library_version", &F::library_version)
          .defaulted("edge_type_counts", &F::edge_type_counts)
          .defaulted("type_connectivity", &F::type_connectivity);
  return record;
}

// Takes the complete text, where the decode functions of the sibling records read from a Source
// the caller already holds. On failure the result carries the error and no partly filled record.
json::DecodeResult<FileMetadata> parse_file_metadata_json(std::string_view text) {
  return json::decode_text<FileMetadata>(text);
}

}  // namespace tarnel::engine::records
