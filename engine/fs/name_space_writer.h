#pragma once

// One name space of an image (ISO 9660 with its Rock Ridge entries, Joliet,
// UDF, the El Torito catalog). Each writer has two duties: reserve the
// sectors it needs in the layout, and fill them when the image streams.

#include "engine/fs/fs_options.h"
#include "engine/fs/image_layout.h"
#include "engine/fs/project.h"

#include <cstdint>
#include <vector>

namespace pyrovane::fs {

// What the builder hands every writer while planning.
struct LayoutContext {
    const Project& project;
    const BuildOptions& options;
    ImageLayout& layout;
    // Nodes in dense id order (nodes[n->id] == n), root first.
    const std::vector<const Node*>& nodes;
    // The files of this session in the order their data is laid out.
    const std::vector<const Node*>& filesInDataOrder;
};

class NameSpaceWriter {
public:
    virtual ~NameSpaceWriter() = default;

    // The builder calls the three planning steps of all writers in this order:
    //  1. reserveDescriptors: fixed-place structures from sector 16 of the
    //     session on (ISO volume descriptors, then the UDF volume recognition
    //     sequence, volume descriptor sequences and the anchor at +256);
    //  2. reserveMetadata: directories, path tables, file entries, catalogs;
    //     the builder then lays out the file data of this session and sets
    //     every file's Node::dataLba;
    //  3. reserveTail: what follows the data (closing anchors, a VAT).
    // Fill functions registered here run after all planning, so they may read
    // every address and layout.end().
    virtual void reserveDescriptors(LayoutContext&) {}
    virtual void reserveMetadata(LayoutContext&) {}
    virtual void reserveTail(LayoutContext&) {}

    // Overwritable media (DVD+RW, BD-RE, formatted DVD-RW) have no sessions:
    // a later session is written after the earlier data and the start of the
    // medium is then rewritten so that readers looking at sector 16 and 256
    // find the new volume. This fills one sector of that head copy at absolute
    // `sector` (below the session start) with the writer's fixed-place
    // structures as they must read at that address; the default leaves it.
    virtual void fillHead(uint32_t sector, uint8_t* out) { (void)sector; (void)out; }
};

} // namespace pyrovane::fs
