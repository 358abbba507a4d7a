// SPDX-License-Identifier: GPL-3.0-or-later
// The addresses of the routed namespaces that tests/servers/trace-netns-up.sh makes, as in-trace-netns.sh
// hands them to a test program through its environment.
#pragma once

#include <QString>

struct TraceTopology {
    QString Hop1, Hop1Name, Hop2, Target, TargetName, Silent, Unreachable;

    static TraceTopology FromEnvironment() {
        return {qEnvironmentVariable("TRACE_HOP1"),        qEnvironmentVariable("TRACE_HOP1_NAME"),
                qEnvironmentVariable("TRACE_HOP2"),        qEnvironmentVariable("TRACE_TARGET"),
                qEnvironmentVariable("TRACE_TARGET_NAME"), qEnvironmentVariable("TRACE_SILENT"),
                qEnvironmentVariable("TRACE_UNREACHABLE")};
    }
    bool Complete() const {
        for (const QString* value : {&Hop1, &Hop1Name, &Hop2, &Target, &TargetName, &Silent, &Unreachable})
            if (value->isEmpty())
                return false;
        return true;
    }
};

// Why a test program found no topology.
inline constexpr const char* kNoTraceTopology = "no TRACE_* addresses: run this inside in-trace-netns.sh";
