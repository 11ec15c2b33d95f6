#pragma once
// The KUBECONFIG a child process (kubectl, helm, a terminal) gets for a
// context. Where the context's files cannot be named, the child gets a private
// empty kubeconfig instead of an empty value: kubectl would read an empty value
// as ~/.kube/config, and a context of the same name there may be another cluster.
#include <string>
#include <string_view>

#include "k8s/context.hpp"

namespace tessaryn {

// kubeconfig_env_for_context's value when it names files, else empty_kubeconfig_path().
std::string child_kubeconfig(ConfigLocations& locations, std::string_view context);

// An empty file of mode 0600 in a directory of mode 0700 of its own, made on
// first use and made again when it went away; "/dev/null" (just as empty)
// when neither can be made. The directory is removed when the process exits.
std::string empty_kubeconfig_path();

}  // namespace tessaryn
