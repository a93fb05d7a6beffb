// Consume-All runs for the tests: a run and what it left (its return, its boxes, its progress, the file),
// the tables of a registry file, and the independent fixture builder's description and frames of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbtools/ConsumeAllGenerator.h"
#include "engine/ascbd/EscapeRegistry.h"

namespace cvx::testing {

inline constexpr std::uint16_t kEascbBus2Base = 0x3000;
inline constexpr std::uint16_t kEascbDisplacement = 0x3000;
inline constexpr std::uint16_t kMaxBus2Base = 0x1800;
inline constexpr std::uint16_t kMaxDisplacement = 0x3C00;

struct ConsumeAllRun {
  int result = 0;
  std::vector<std::string> messages;
  std::vector<int> positions;
  std::vector<std::uint8_t> bytes;  // of the registry file, empty when there is none
};

ConsumeAllRun RunConsumeAll(const std::string& databasePath, std::int32_t configurationId,
                            const std::string& registryPath, std::uint16_t bus2Base = kEascbBus2Base,
                            std::uint16_t otherBusDisplacement = kEascbDisplacement);

// The tables of a registry that passed CheckRegistryImage; they point into bytes.
PddTableDirectory RegistryTables(const std::vector<std::uint8_t>& bytes);
// The header and the Table Definition pairs of a registry file.
RegistryHeader HeaderOf(const std::vector<std::uint8_t>& bytes);
std::vector<TableDefinitionRecord> TableDefinitionsOf(const std::vector<std::uint8_t>& bytes);

std::string Sha256Of(const std::string& path);

// tools/fixtures/registry_builder.py: the description of a registry file (JSON text), a registry built
// from a description, and frame records built from a job (see tools/fixtures/README.md). Empty on failure.
std::string DescribeRegistry(const std::string& registryPath, const std::string& folder);
std::vector<std::uint8_t> BuildRegistry(const std::string& descriptionJson, const std::string& folder);
std::vector<std::uint8_t> BuildFrames(const std::string& jobJson, const std::string& folder);

}  // namespace cvx::testing
