# SPDX-License-Identifier: Apache-2.0 OR MIT
# Set B through the OpenSSL provider against the direct calls (bench_provider.cpp):
#   build/release/bench/bench_provider --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
if(TARGET tamok_provider)
  add_executable(bench_provider ${CMAKE_CURRENT_SOURCE_DIR}/bench_provider.cpp)
  tamok_target_setup(bench_provider)
  target_link_libraries(bench_provider PRIVATE tamok_sign OpenSSL::Crypto benchmark::benchmark
                                               benchmark::benchmark_main)
  target_compile_definitions(bench_provider PRIVATE TAMOK_PROVIDER_DIR="$<TARGET_FILE_DIR:tamok_provider>")
  add_dependencies(bench_provider tamok_provider)
endif()
