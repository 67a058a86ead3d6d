// Every error category and error code of the checker, as lists for tables keyed by code.
#pragma once

#include <mxf/constants/CatalogueErrorCodes.h>
#include <mxf/constants/KLVErrorCodes.h>
#include <mxf/constants/MOVErrorCodes.h>
#include <mxf/constants/MXFErrorCodes.h>
#include <mxf/constants/TamoErrorCodes.h>
#include <mxf/constants/ValidatorErrorCodes.h>

// The 20 categories, in catalogue order.
#define VNT_ERROR_CATEGORIES(X) \
    X(EC_IOS)                   \
    X(EC_KLV)                   \
    X(EC_MXF)                   \
    X(EC_MXFGC)                 \
    X(EC_MXFSDTICP)             \
    X(EC_MXFMETADATA)           \
    X(EC_TAMO)                  \
    X(EC_MXFRVPROXY)            \
    X(EC_GROWINGMXFREAD)        \
    X(EC_MXFIMPORT)             \
    X(EC_MXFVALIDATOR)          \
    X(EC_XML)                   \
    X(EC_XMLVALIDATOR)          \
    X(EC_BIM)                   \
    X(EC_BIMVALIDATOR)          \
    X(EC_FILESYSTEMVALIDATOR)   \
    X(EC_MP4)                   \
    X(EC_MOVVALIDATOR)          \
    X(EC_XML_UTF8)              \
    X(EC_MOV)

// The 199 codes as rows X(category, code, major, minor), grouped by header.
#define VNT_ERROR_CODES(X)        \
    VNT_KLV_ERROR_CODES(X)        \
    VNT_MXF_ERROR_CODES(X)        \
    VNT_TAMO_ERROR_CODES(X)       \
    VNT_VALIDATOR_ERROR_CODES(X)  \
    VNT_CATALOGUE_ERROR_CODES(X)  \
    VNT_MOV_ERROR_CODES(X)
